package com.quorvel.mervak
{
import flash.events.Event;

/**
 * Reads the status events the extension sends: the code names the event, the
 * level carries name=value pairs joined with "&":
 *
 *   KeyDownEvent   KeyIndex=5
 *   KeyUpEvent     KeyIndex=5
 *   JoystickEvent  X=12&Y=-3&Z=0
 *   StatusEvent    Status=XK_CONNECTED_80
 *   LogEvent       Message=<one log line, unchanged>
 *
 * Numbers are signed 32-bit decimals. Anything else becomes a KeypadErrorEvent;
 * nothing here throws.
 */
public final class KeypadEventParser
{
    private static const INTEGER:RegExp = /^-?[0-9]{1,10}$/;
    private static const INT_MIN:Number = -2147483648;
    private static const INT_MAX:Number = 2147483647;
    // Level, time, message; the log stream ends each item with a space.
    private static const ERROR_LINE:RegExp = /^(ERROR|FATAL) +[^ ]+ (.*?) *$/;

    /** The typed event for one status event, or a KeypadErrorEvent. */
    public static function parse(code:String, level:String):Event
    {
        if (code == null || level == null)
            return unreadable(code, level, "code or level missing");
        switch (code) {
        case "KeyDownEvent": return keyEvent(KeypadKeyEvent.KEY_DOWN, code, level);
        case "KeyUpEvent": return keyEvent(KeypadKeyEvent.KEY_UP, code, level);
        case "JoystickEvent": return joystickEvent(code, level);
        case "StatusEvent": return statusEvent(code, level);
        case "LogEvent": return logEvent(code, level);
        default: return unreadable(code, level, "unknown event code");
        }
    }

    private static function keyEvent(type:String, code:String, level:String):Event
    {
        var values:Array = valuesOf(level, ["KeyIndex"]);
        if (values == null)
            return unreadable(code, level, "expected KeyIndex=<integer>");
        var keyIndex:Number = integerOf(values[0]);
        if (isNaN(keyIndex))
            return unreadable(code, level, "key index is not a 32-bit integer");
        return new KeypadKeyEvent(type, int(keyIndex));
    }

    private static function joystickEvent(code:String, level:String):Event
    {
        var values:Array = valuesOf(level, ["X", "Y", "Z"]);
        if (values == null)
            return unreadable(code, level, "expected X=<integer>&Y=<integer>&Z=<integer>");
        var x:Number = integerOf(values[0]);
        var y:Number = integerOf(values[1]);
        var z:Number = integerOf(values[2]);
        if (isNaN(x) || isNaN(y) || isNaN(z))
            return unreadable(code, level, "joystick value is not a 32-bit integer");
        return new KeypadJoystickEvent(KeypadJoystickEvent.JOYSTICK, int(x), int(y), int(z));
    }

    private static function statusEvent(code:String, level:String):Event
    {
        var values:Array = valuesOf(level, ["Status"]);
        if (values == null)
            return unreadable(code, level, "expected Status=<status name>");
        var status:String = values[0];
        var model:String = KeypadStatusEvent.modelOf(status);
        if (model == null)
            return unreadable(code, level, "unknown status name");
        return new KeypadStatusEvent(KeypadStatusEvent.STATUS, status, model);
    }

    /**
     * The message of an error line of the extension's log (level ERROR or
     * FATAL), without the level, the time and the trailing space; null for a
     * line of another level or form.
     */
    public static function errorTextOf(line:String):String
    {
        var parts:Object = line == null ? null : ERROR_LINE.exec(line);
        return parts == null ? null : String(parts[2]);
    }

    // A log line may itself hold "&" and "=": all after the prefix is the line.
    private static function logEvent(code:String, level:String):Event
    {
        var prefix:String = "Message=";
        if (level.substr(0, prefix.length) != prefix)
            return unreadable(code, level, "expected Message=<log line>");
        return new KeypadLogEvent(KeypadLogEvent.LOG, level.substr(prefix.length));
    }

    // The values of exactly these pairs, in this order; null when the level
    // has other pairs, fewer, more, or another order.
    private static function valuesOf(level:String, names:Array):Array
    {
        var pairs:Array = level.split("&");
        if (pairs.length != names.length)
            return null;
        var values:Array = [];
        for (var i:int = 0; i < names.length; i++) {
            var pair:String = pairs[i];
            var prefix:String = names[i] + "=";
            if (pair.substr(0, prefix.length) != prefix)
                return null;
            values.push(pair.substr(prefix.length));
        }
        return values;
    }

    // The value of a signed 32-bit decimal, or NaN.
    private static function integerOf(text:String):Number
    {
        if (!INTEGER.test(text))
            return NaN;
        var value:Number = Number(text);
        return value < INT_MIN || value > INT_MAX ? NaN : value;
    }

    private static function unreadable(code:String, level:String, reason:String):Event
    {
        return new KeypadErrorEvent(KeypadErrorEvent.UNREADABLE_EVENT, code, level, reason);
    }
}
}
