package com.quorvel.mervak
{
import flash.events.Event;

/**
 * The MV-12's joystick moved: its position and its twist, as the keypad reports them.
 */
public class KeypadJoystickEvent extends Event
{
    public static const JOYSTICK:String = "keypadJoystick";

    private var _x:int;
    private var _y:int;
    private var _twist:int;

    public function KeypadJoystickEvent(type:String, x:int, y:int, twist:int)
    {
        super(type, false, false);
        _x = x;
        _y = y;
        _twist = twist;
    }

    public function get x():int
    {
        return _x;
    }

    public function get y():int
    {
        return _y;
    }

    public function get twist():int
    {
        return _twist;
    }

    override public function clone():Event
    {
        return new KeypadJoystickEvent(type, _x, _y, _twist);
    }

    override public function toString():String
    {
        return "[KeypadJoystickEvent type=\"" + type + "\" x=" + _x + " y=" + _y + " twist=" + _twist + "]";
    }
}
}
