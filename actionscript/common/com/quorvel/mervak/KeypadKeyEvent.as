package com.quorvel.mervak
{
import flash.events.Event;

/**
 * A key of the keypad went down or up. Keys are numbered 8 x column + row,
 * columns and rows from 0: the MV-80 has keys 0 to 79 (10 columns of 8), the
 * MV-24 keys 0-5, 8-13, 16-21 and 24-29 (4 columns of 6), the MV-12 keys 0-2,
 * 8-10, 16-18 and 24-26 (4 columns of 3). The same index names the key's
 * backlight in MervakKeypad.setKeyLEDState.
 */
public class KeypadKeyEvent extends Event
{
    /** The event type: a key was pressed. */
    public static const KEY_DOWN:String = "keypadKeyDown";
    /**
     * The event type: a key was released, or released by MervakKeypad at a
     * connection status, at stopService() or at dispose().
     */
    public static const KEY_UP:String = "keypadKeyUp";

    private var _keyIndex:int;
    private var _releasedOnConnectionChange:Boolean;

    /**
     * @param type KEY_DOWN or KEY_UP.
     * @param keyIndex The key: 8 x column + row.
     * @param releasedOnConnectionChange True for a KEY_UP the keypad never sent.
     */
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
     * anew), or when the application called stopService() or dispose(), and
     * MervakKeypad released it.
     */
    public function get releasedOnConnectionChange():Boolean
    {
        return _releasedOnConnectionChange;
    }

    /** A copy of this event. */
    override public function clone():Event
    {
        return new KeypadKeyEvent(type, _keyIndex, _releasedOnConnectionChange);
    }

    /** The event's type, key index and releasedOnConnectionChange. */
    override public function toString():String
    {
        return "[KeypadKeyEvent type=\"" + type + "\" keyIndex=" + _keyIndex
            + " releasedOnConnectionChange=" + _releasedOnConnectionChange + "]";
    }
}
}
