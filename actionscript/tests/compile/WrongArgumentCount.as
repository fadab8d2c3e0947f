package
{
import com.quorvel.mervak.MervakKeypad;

import flash.display.Sprite;

// Must not compile: setKeyLEDState takes bank 1, bank 2, key index and state.
public class WrongArgumentCount extends Sprite
{
    public function WrongArgumentCount()
    {
        new MervakKeypad().setKeyLEDState(true, 5, 1);
    }
}
}
