package com.quorvel.mervak
{
import flash.events.Event;

/**
 * One line of the extension's own log, as it also goes to the log file
 * MervakANE_Log.txt in the user's data folder: the level (TRACE, DEBUG, INFO,
 * WARN, ERROR or FATAL, padded to five letters), a space, the local time
 * (2026-12-24T12:00:00.000), a space and the message. MervakKeypad sends lines
 * of its own in the same form, with messages that begin with "MervakKeypad:".
 */
public class KeypadLogEvent extends Event
{
    /** The event type: a line of the extension's log. */
    public static const LOG:String = "keypadLog";

    private var _message:String;

    /**
     * @param type LOG.
     * @param message The whole log line.
     */
    public function KeypadLogEvent(type:String, message:String)
    {
        super(type, false, false);
        _message = message;
    }

    /** The whole log line: level, time and message. */
    public function get message():String
    {
        return _message;
    }

    /** A copy of this event. */
    override public function clone():Event
    {
        return new KeypadLogEvent(type, _message);
    }

    /** The event's type and line. */
    override public function toString():String
    {
        return "[KeypadLogEvent type=\"" + type + "\" message=\"" + _message + "\"]";
    }
}
}
