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
    private var _releasedOnConnectionChange:Boolean;

    public function KeypadKeyEvent(type:String, keyIndex:int, releasedOnConnectionChange:Boolean = false)
    {
        super(type, false, false);
        _keyIndex = keyIndex;
        _releasedOnConnectionChange = releasedOnConnectionChange;
    }

    /** The key's index as the keypad reports it: 8 x column + row. */
    public function get keyIndex():int
    {
        return _keyIndex;
    }

    /**
     * True for a KEY_UP the keypad never sent: the key was still held when a
     * connection status arrived (the keypad unplugged or lost, or connected
     * anew), and MervakKeypad released it.
     */
    public function get releasedOnConnectionChange():Boolean
    {
        return _releasedOnConnectionChange;
    }

    override public function clone():Event
    {
        return new KeypadKeyEvent(type, _keyIndex, _releasedOnConnectionChange);
    }

    override public function toString():String
    {
        return "[KeypadKeyEvent type=\"" + type + "\" keyIndex=" + _keyIndex
            + " releasedOnConnectionChange=" + _releasedOnConnectionChange + "]";
    }
}
}
