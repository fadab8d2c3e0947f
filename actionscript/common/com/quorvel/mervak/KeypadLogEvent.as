package com.quorvel.mervak
{
import flash.events.Event;

/**
 * One line of the extension's own log (level, time and message), as it also
 * goes to the log file MervakANE_Log.txt.
 */
public class KeypadLogEvent extends Event
{
    public static const LOG:String = "keypadLog";

    private var _message:String;

    public function KeypadLogEvent(type:String, message:String)
    {
        super(type, false, false);
        _message = message;
    }

    public function get message():String
    {
        return _message;
    }

    override public function clone():Event
    {
        return new KeypadLogEvent(type, _message);
    }

    override public function toString():String
    {
        return "[KeypadLogEvent type=\"" + type + "\" message=\"" + _message + "\"]";
    }
}
}
