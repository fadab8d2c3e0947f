package com.quorvel.mervak
{
import flash.errors.IllegalOperationError;

/**
 * The one MervakKeypad that is live (created and not yet disposed). The
 * extension serves one context at a time, the one created last: a second
 * MervakKeypad would silently cut the first one off, so it is refused.
 */
internal final class LiveKeypad
{
    public static const RULE:String = "only one MervakKeypad may be live at a time: the extension serves "
        + "the extension context created last, so a second one would cut the first one off; "
        + "call dispose() on the first one before creating another";

    private static var live:Object = null;

    /** Makes keypad the live one, or throws IllegalOperationError when another one is. */
    public static function claim(keypad:Object):void
    {
        if (live != null && live !== keypad)
            throw new IllegalOperationError("MervakKeypad: " + RULE);
        live = keypad;
    }

    /** Ends keypad's turn, if it is the live one. */
    public static function release(keypad:Object):void
    {
        if (live === keypad)
            live = null;
    }
}
}
