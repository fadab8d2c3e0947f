package com.quorvel.mervak
{
/**
 * Values for MervakKeypad's light functions: the light states and the two
 * indicator LEDs. The light functions refuse other values with a RangeError.
 */
public final class KeypadLight
{
    /** Light state: off. */
    public static const OFF:uint = 0;
    /** Light state: on. */
    public static const ON:uint = 1;
    /** Light state: flashing. */
    public static const FLASHING:uint = 2;

    /** Indicator LED 6, for setLEDState. */
    public static const INDICATOR_LED_6:uint = 0;
    /** Indicator LED 7, for setLEDState. */
    public static const INDICATOR_LED_7:uint = 1;
}
}
