package com.quorvel.mervak
{
import flash.events.Event;

/**
 * The keypad's connection status changed: a keypad was connected (model MV-24,
 * MV-80 or MV-12), none was found or it failed to open (XK_ERROR; the
 * extension looks again every 5 s), or the keypad was unplugged
 * (XK_DISCONNECTED). Before this event, MervakKeypad releases every key still
 * held (KeypadKeyEvent.KEY_UP with releasedOnConnectionChange true).
 */
public class KeypadStatusEvent extends Event
{
    /** The event type: the connection status changed. */
    public static const STATUS:String = "keypadStatus";

    /** The extension's initial status; no keypad. */
    public static const XK_INIT:String = "XK_INIT";
    /** An MV-24 is connected (24 keys: 4 columns of 6). */
    public static const XK_CONNECTED_24:String = "XK_CONNECTED_24";
    /** An MV-80 is connected (80 keys: 10 columns of 8). */
    public static const XK_CONNECTED_80:String = "XK_CONNECTED_80";
    /** An MV-12 is connected (12 keys: 4 columns of 3, and a joystick with twist). */
    public static const XK_CONNECTED_12JOY:String = "XK_CONNECTED_12JOY";
    /**
     * No keypad: none was found, one failed to open, or the HID library is
     * missing (see reason). The extension looks again 5 s later.
     */
    public static const XK_ERROR:String = "XK_ERROR";
    /** The keypad was unplugged. The extension looks again 5 s later. */
    public static const XK_DISCONNECTED:String = "XK_DISCONNECTED";
    /** A status value the extension does not know; no keypad. */
    public static const XK_UNDEFINED:String = "XK_UNDEFINED";

    /** The model of XK_CONNECTED_24. */
    public static const MODEL_MV24:String = "MV-24";
    /** The model of XK_CONNECTED_80. */
    public static const MODEL_MV80:String = "MV-80";
    /** The model of XK_CONNECTED_12JOY. */
    public static const MODEL_MV12:String = "MV-12";
    /** No keypad connected: every status that is not a connection. */
    public static const MODEL_NONE:String = "none";

    private var _status:String;
    private var _model:String;
    private var _reason:String;

    /**
     * @param type STATUS.
     * @param status One of the XK_ constants.
     * @param model The model the status names (modelOf(status)).
     * @param reason For XK_ERROR the extension's last error line before it; empty otherwise.
     */
    public function KeypadStatusEvent(type:String, status:String, model:String, reason:String = "")
    {
        super(type, false, false);
        _status = status;
        _model = model;
        _reason = reason == null ? "" : reason;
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
     * Why there is no keypad, for XK_ERROR: the message of the last error line
     * the extension logged since the last status other than XK_ERROR, without
     * its level and time, such as "PIEHID library could not be loaded (a
     * function is missing)" or "Error setting up Mervak device", also when that
     * line reached an earlier MervakKeypad (the extension logs some errors once
     * per process). Empty when the extension logged no error (no keypad is
     * plugged in: it looks again), and for every other status.
     */
    public function get reason():String
    {
        return _reason;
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

    /** A copy of this event. */
    override public function clone():Event
    {
        return new KeypadStatusEvent(type, _status, _model, _reason);
    }

    /** The event's type, status, model and reason. */
    override public function toString():String
    {
        return "[KeypadStatusEvent type=\"" + type + "\" status=\"" + _status + "\" model=\"" + _model
            + "\" reason=\"" + _reason + "\"]";
    }
}
}
