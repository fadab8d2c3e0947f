package com.quorvel.mervak
{
/**
 * The ranges of the light functions' arguments. The native side folds a
 * value outside them into one inside (LED 7 becomes LED 6, key 300 key 44), so
 * MervakKeypad refuses such a value with a RangeError before anything is sent.
 */
internal final class LightArguments
{
    public static const HIGHEST_KEY_INDEX:uint = 79;
    public static const HIGHEST_INTENSITY:uint = 255;

    /** Refuses an LED other than the two indicator LEDs. */
    public static function checkLed(functionName:String, led:uint):void
    {
        if (led != KeypadLight.INDICATOR_LED_6 && led != KeypadLight.INDICATOR_LED_7)
            refuse(functionName, "led", led, "KeypadLight.INDICATOR_LED_6 (0) or KeypadLight.INDICATOR_LED_7 (1)");
    }

    /** Refuses a light state other than off, on and flashing. */
    public static function checkState(functionName:String, state:uint):void
    {
        if (state != KeypadLight.OFF && state != KeypadLight.ON && state != KeypadLight.FLASHING)
            refuse(functionName, "state", state, "KeypadLight.OFF (0), ON (1) or FLASHING (2)");
    }

    /** Refuses a key index beyond the MV-80's last key, 79. */
    public static function checkKeyIndex(functionName:String, keyIndex:uint):void
    {
        if (keyIndex > HIGHEST_KEY_INDEX)
            refuse(functionName, "keyIndex", keyIndex, "0 to " + HIGHEST_KEY_INDEX);
    }

    /** Refuses an intensity above 255. */
    public static function checkIntensity(functionName:String, name:String, intensity:uint):void
    {
        if (intensity > HIGHEST_INTENSITY)
            refuse(functionName, name, intensity, "0 to " + HIGHEST_INTENSITY);
    }

    private static function refuse(functionName:String, name:String, value:uint, allowed:String):void
    {
        throw new RangeError("MervakKeypad." + functionName + ": " + name + " is " + value + "; it must be "
            + allowed);
    }
}
}
