package com.quorvel.mervak
{
/**
 * Values for MervakKeypad's light functions.
 */
public final class KeypadLight
{
    /** Light states. */
    public static const OFF:uint = 0;
    public static const ON:uint = 1;
    public static const FLASHING:uint = 2;

    /** The two indicator LEDs, for setLEDState. */
    public static const INDICATOR_LED_6:uint = 0;
    public static const INDICATOR_LED_7:uint = 1;
}
}
