package
{
import com.quorvel.mervak.MervakKeypad;

import flash.display.Sprite;

// Must not compile: isSupported belongs to the class (MervakKeypad.isSupported).
// Asked of an instance without parentheses it would be a method, never false.
public class IsSupportedOfAnInstance extends Sprite
{
    public function IsSupportedOfAnInstance()
    {
        var keypad:MervakKeypad = new MervakKeypad();
        if (!keypad.isSupported)
            trace("not supported");
    }
}
}
