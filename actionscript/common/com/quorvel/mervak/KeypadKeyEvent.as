package com.quorvel.mervak
{
import flash.events.Event;

/**
 * A key of the keypad went down or up. Keys are numbered 8 x column + row.
 */
public class KeypadKeyEvent extends Event
{
    public static const KEY_DOWN:String = "keypadKeyDown";
    public static const KEY_UP:String = "keypadKeyUp";

    private var _keyIndex:int;
    private var _releasedOnDisconnect:Boolean;

    public function KeypadKeyEvent(type:String, keyIndex:int, releasedOnDisconnect:Boolean = false)
    {
        super(type, false, false);
        _keyIndex = keyIndex;
        _releasedOnDisconnect = releasedOnDisconnect;
    }

    /** The key's index as the keypad reports it: 8 x column + row. */
    public function get keyIndex():int
    {
        return _keyIndex;
    }

    /**
     * True for a KEY_UP the keypad never sent: the key was still held when the
     * keypad was reported gone, and MervakKeypad released it.
     */
    public function get releasedOnDisconnect():Boolean
    {
        return _releasedOnDisconnect;
    }

    override public function clone():Event
    {
        return new KeypadKeyEvent(type, _keyIndex, _releasedOnDisconnect);
    }

    override public function toString():String
    {
        return "[KeypadKeyEvent type=\"" + type + "\" keyIndex=" + _keyIndex
            + " releasedOnDisconnect=" + _releasedOnDisconnect + "]";
    }
}
}
