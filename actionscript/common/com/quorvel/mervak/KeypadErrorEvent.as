package com.quorvel.mervak
{
import flash.events.Event;

/**
 * The extension sent a status event this library cannot read: an unknown code
 * or a payload of the wrong form. The event is dropped and reported here,
 * never thrown. Its type is not Event "error", so that an application without
 * a listener sees no unhandled-error dialog.
 */
public class KeypadErrorEvent extends Event
{
    /** The event type: a status event that cannot be read was dropped. */
    public static const UNREADABLE_EVENT:String = "keypadUnreadableEvent";

    private var _code:String;
    private var _level:String;
    private var _reason:String;

    /**
     * @param type UNREADABLE_EVENT.
     * @param code The status event's code as received.
     * @param level The status event's level as received.
     * @param reason What is wrong with it.
     */
    public function KeypadErrorEvent(type:String, code:String, level:String, reason:String)
    {
        super(type, false, false);
        _code = code;
        _level = level;
        _reason = reason;
    }

    /** The status event's code as received. */
    public function get code():String
    {
        return _code;
    }

    /** The status event's level (its payload) as received. */
    public function get level():String
    {
        return _level;
    }

    /** What is wrong with it. */
    public function get reason():String
    {
        return _reason;
    }

    /** A copy of this event. */
    override public function clone():Event
    {
        return new KeypadErrorEvent(type, _code, _level, _reason);
    }

    /** The event's type, code, level and reason. */
    override public function toString():String
    {
        return "[KeypadErrorEvent type=\"" + type + "\" code=\"" + _code + "\" level=\"" + _level
            + "\" reason=\"" + _reason + "\"]";
    }
}
}
