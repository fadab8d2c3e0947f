package com.quorvel.mervak
{
import flash.events.Event;

/**
 * The keypad's connection status changed: a keypad was connected (model MV-24,
 * MV-80 or MV-12), none was found (XK_ERROR; the extension looks again every
 * 5 s), or the keypad was unplugged (XK_DISCONNECTED).
 */
public class KeypadStatusEvent extends Event
{
    public static const STATUS:String = "keypadStatus";

    public static const XK_INIT:String = "XK_INIT";
    public static const XK_CONNECTED_24:String = "XK_CONNECTED_24";
    public static const XK_CONNECTED_80:String = "XK_CONNECTED_80";
    public static const XK_CONNECTED_12JOY:String = "XK_CONNECTED_12JOY";
    public static const XK_ERROR:String = "XK_ERROR";
    public static const XK_DISCONNECTED:String = "XK_DISCONNECTED";
    public static const XK_UNDEFINED:String = "XK_UNDEFINED";

    public static const MODEL_MV24:String = "MV-24";
    public static const MODEL_MV80:String = "MV-80";
    public static const MODEL_MV12:String = "MV-12";
    public static const MODEL_NONE:String = "none";

    private var _status:String;
    private var _model:String;

    public function KeypadStatusEvent(type:String, status:String, model:String)
    {
        super(type, false, false);
        _status = status;
        _model = model;
    }

    /** The status code's name, one of the XK_ constants of this class. */
    public function get status():String
    {
        return _status;
    }

    /** The model now connected: MODEL_MV24, MODEL_MV80, MODEL_MV12, or MODEL_NONE. */
    public function get model():String
    {
        return _model;
    }

    /** Whether a keypad is connected, so that lights can be set. */
    public function get connected():Boolean
    {
        return _model != MODEL_NONE;
    }

    /**
     * The model a status name stands for: MODEL_NONE for every status that is
     * not a connection, null for a name the extension never sends.
     */
    public static function modelOf(status:String):String
    {
        switch (status) {
        case XK_CONNECTED_24: return MODEL_MV24;
        case XK_CONNECTED_80: return MODEL_MV80;
        case XK_CONNECTED_12JOY: return MODEL_MV12;
        case XK_INIT:
        case XK_ERROR:
        case XK_DISCONNECTED:
        case XK_UNDEFINED:
            return MODEL_NONE;
        default:
            return null;
        }
    }

    override public function clone():Event
    {
        return new KeypadStatusEvent(type, _status, _model);
    }

    override public function toString():String
    {
        return "[KeypadStatusEvent type=\"" + type + "\" status=\"" + _status + "\" model=\"" + _model + "\"]";
    }
}
}
