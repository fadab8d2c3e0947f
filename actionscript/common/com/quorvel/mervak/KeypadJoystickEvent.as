package com.quorvel.mervak
{
import flash.events.Event;

/**
 * The MV-12's joystick moved or was twisted. The stick's position comes as x
 * and y; a twist of the stick comes as a stream of steps in twist, each -1 or
 * +1, while x and y are 0 (a twist at the centre; a stick pushed off centre
 * during a twist is reported once the twist ends).
 */
public class KeypadJoystickEvent extends Event
{
    /** The event type: the joystick moved or was twisted. */
    public static const JOYSTICK:String = "keypadJoystick";

    private var _x:int;
    private var _y:int;
    private var _twist:int;

    /**
     * @param type JOYSTICK.
     * @param x The stick's horizontal position.
     * @param y The stick's vertical position.
     * @param twist A twist step: -1, 0 or +1.
     */
    public function KeypadJoystickEvent(type:String, x:int, y:int, twist:int)
    {
        super(type, false, false);
        _x = x;
        _y = y;
        _twist = twist;
    }

    /**
     * The stick's horizontal position as the keypad reports it, from -127 to
     * 128; 0 at the centre.
     */
    public function get x():int
    {
        return _x;
    }

    /**
     * The stick's vertical position as the keypad reports it, from -127 to
     * 128; 0 at the centre.
     */
    public function get y():int
    {
        return _y;
    }

    /**
     * One step of twist, not a position: +1 or -1 for each step the stick was
     * turned one way or the other, 0 when this event reports a position. Add
     * the steps up for an angle of your own.
     */
    public function get twist():int
    {
        return _twist;
    }

    /** A copy of this event. */
    override public function clone():Event
    {
        return new KeypadJoystickEvent(type, _x, _y, _twist);
    }

    /** The event's type, x, y and twist. */
    override public function toString():String
    {
        return "[KeypadJoystickEvent type=\"" + type + "\" x=" + _x + " y=" + _y + " twist=" + _twist + "]";
    }
}
}
