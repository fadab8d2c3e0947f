package
{
import com.quorvel.mervak.MervakKeypad;

import flash.display.Sprite;

// Must not compile: an intensity is a number.
public class WrongArgumentType extends Sprite
{
    public function WrongArgumentType()
    {
        new MervakKeypad().setBacklightIntensity("bright", 60);
    }
}
}
