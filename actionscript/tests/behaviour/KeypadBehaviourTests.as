package
{
import com.quorvel.mervak.KeypadErrorEvent;
import com.quorvel.mervak.KeypadEventParser;
import com.quorvel.mervak.KeypadJoystickEvent;
import com.quorvel.mervak.KeypadKeyEvent;
import com.quorvel.mervak.KeypadLogEvent;
import com.quorvel.mervak.KeypadStatusEvent;
import com.quorvel.mervak.MervakKeypad;

import flash.events.Event;
import flash.external.ExtensionContext;

/**
 * MervakKeypad's behaviour, run on Node against the test extension context:
 *   node KeypadBehaviourTests.js STATUS_EVENT_TABLE
 * Prints one line per case and "N passed, N failed"; exits 1 on a failure.
 */
public class KeypadBehaviourTests
{
    private static const EVENT_TYPES:Array = [KeypadKeyEvent.KEY_DOWN, KeypadKeyEvent.KEY_UP,
        KeypadJoystickEvent.JOYSTICK, KeypadStatusEvent.STATUS, KeypadLogEvent.LOG,
        KeypadErrorEvent.UNREADABLE_EVENT];

    private var passed:int = 0;
    private var failed:int = 0;

    public function KeypadBehaviourTests()
    {
        var fs:Object = require("fs");
        var table:String = fs.readFileSync(process.argv[2], "utf8");
        sentEventsBecomeTypedEvents(table);
        logLinesArriveWhole();
        malformedEventsBecomeErrorEvents();
        heldKeysAreReleasedWhenTheKeypadGoes();
        functionsReachTheExtensionTyped();
        answersOfTheQueries();
        disposeEndsTheContext();
        contextThatCannotBeCreated();
        console.log(passed + " passed, " + failed + " failed");
        process.exit(failed == 0 ? 0 : 1);
    }

    // Every event of the keypad service's table becomes the typed event
    // carrying the values the service was given.
    private function sentEventsBecomeTypedEvents(table:String):void
    {
        var lines:Array = table.split("\n");
        var rows:int = 0;
        for (var i:int = 0; i < lines.length; i++) {
            var line:String = lines[i];
            if (line.length == 0 || line.charAt(0) == "#")
                continue;
            var fields:Array = line.split("\t");
            var args:Array = String(fields[1]).split(",");
            var expected:String;
            switch (fields[0]) {
            case "onKeyPressed": expected = "keyDown " + args[0]; break;
            case "onKeyReleased": expected = "keyUp " + args[0]; break;
            case "onJoystickEvent": expected = "joystick " + args.join(" "); break;
            case "onKeyPadConnectStatus":
                expected = "status " + String(fields[3]).substr("Status=".length) + " " + fields[4];
                break;
            default: expected = "a row of a known slot, not " + fields[0];
            }
            var keypad:MervakKeypad = new MervakKeypad();
            var seen:Array = record(keypad);
            ExtensionContext.latest.sendStatus(fields[2], fields[3]);
            check("table: " + fields[2] + " " + fields[3], seen, [expected]);
            keypad.dispose();
            rows++;
        }
        check("table: rows read", [rows], [15]);
    }

    // A log line is everything after "Message=", "&" and "=" included.
    private function logLinesArriveWhole():void
    {
        var lines:Array = [
            "INFO 2026-12-24T12:00:00.000 Starting Quorvel Mervak Air Native Extension... ",
            "TRACE 2026-12-24T12:00:01.000 Dispatching Event to AIR application \"JoystickEvent\" \"X=1&Y=2&Z=3\" ",
            ""];
        for (var i:int = 0; i < lines.length; i++) {
            var keypad:MervakKeypad = new MervakKeypad();
            var seen:Array = record(keypad);
            ExtensionContext.latest.sendStatus("LogEvent", "Message=" + lines[i]);
            check("log line \"" + lines[i] + "\"", seen, ["log " + lines[i]]);
            keypad.dispose();
        }
    }

    // Nothing the extension could send throws: what cannot be read becomes an
    // error event with the code and level as received.
    private function malformedEventsBecomeErrorEvents():void
    {
        var cases:Array = [
            ["KeyDownEvent", "KeyIndex="], ["KeyDownEvent", "KeyIndex=abc"],
            ["KeyDownEvent", "KeyIndex=1.5"], ["KeyDownEvent", "KeyIndex= 1"],
            ["KeyDownEvent", "KeyIndex=+3"], ["KeyDownEvent", "KeyIndex=0x10"],
            ["KeyDownEvent", "KeyIndex=2147483648"], ["KeyUpEvent", "KeyIndex=-2147483649"],
            ["KeyUpEvent", "KeyIndex=99999999999"], ["KeyDownEvent", "Key=3"],
            ["KeyDownEvent", "KeyIndex=3&KeyIndex=4"], ["KeyUpEvent", ""],
            ["JoystickEvent", "X=1&Y=2"], ["JoystickEvent", "X=1&Y=2&Z=3&W=4"],
            ["JoystickEvent", "Y=1&X=2&Z=3"], ["JoystickEvent", "X=1&Y=&Z=3"],
            ["JoystickEvent", "X=1;Y=2;Z=3"], ["StatusEvent", "Status=XK_CONNECTED"],
            ["StatusEvent", "Status=xk_error"], ["StatusEvent", "Status="],
            ["StatusEvent", "XK_ERROR"], ["StatusEvent", "Status=XK_ERROR&Status=XK_INIT"],
            ["LogEvent", "message=hello"], ["LogEvent", ""],
            ["ButtonEvent", "KeyIndex=1"], ["", ""], [null, "KeyIndex=1"], ["KeyDownEvent", null]];
        for (var i:int = 0; i < cases.length; i++) {
            var code:String = cases[i][0];
            var level:String = cases[i][1];
            var keypad:MervakKeypad = new MervakKeypad();
            var seen:Array = record(keypad);
            try {
                ExtensionContext.latest.sendStatus(code, level);
            } catch (error:Error) {
                seen.push("thrown " + error.message);
            }
            check("malformed: " + code + " " + level, seen, ["error " + code + "|" + level]);
            keypad.dispose();
        }
        var parsed:Event = KeypadEventParser.parse("KeyDownEvent", "KeyIndex=x");
        check("malformed: the parser's error event", [describe(parsed)], ["error KeyDownEvent|KeyIndex=x"]);
    }

    // No key stays down across an unplug, a lost connection or a new one.
    private function heldKeysAreReleasedWhenTheKeypadGoes():void
    {
        var keypad:MervakKeypad = new MervakKeypad();
        var context:ExtensionContext = ExtensionContext.latest;
        var seen:Array = record(keypad);
        context.sendStatus("StatusEvent", "Status=XK_CONNECTED_80");
        context.sendStatus("KeyDownEvent", "KeyIndex=3");
        context.sendStatus("KeyDownEvent", "KeyIndex=79");
        context.sendStatus("KeyDownEvent", "KeyIndex=0");
        context.sendStatus("KeyUpEvent", "KeyIndex=79");
        context.sendStatus("KeyDownEvent", "KeyIndex=3");
        context.sendStatus("KeyDownEvent", "KeyIndex=bad");
        seen.length = 0;
        context.sendStatus("StatusEvent", "Status=XK_DISCONNECTED");
        check("disconnect: held keys released, in press order, before the status", seen,
              ["keyUp 3 released", "keyUp 0 released", "status XK_DISCONNECTED none"]);

        seen.length = 0;
        context.sendStatus("StatusEvent", "Status=XK_DISCONNECTED");
        context.sendStatus("KeyUpEvent", "KeyIndex=3");
        check("disconnect: a second one releases nothing", seen,
              ["status XK_DISCONNECTED none", "keyUp 3"]);

        context.sendStatus("StatusEvent", "Status=XK_CONNECTED_12JOY");
        context.sendStatus("KeyDownEvent", "KeyIndex=11");
        seen.length = 0;
        context.sendStatus("StatusEvent", "Status=XK_ERROR");
        check("error status: held keys released too", seen, ["keyUp 11 released", "status XK_ERROR none"]);

        // A connection made anew while connected starts with every key up on
        // the native side: a key let go meanwhile would never send its key up.
        context.sendStatus("StatusEvent", "Status=XK_CONNECTED_24");
        context.sendStatus("KeyDownEvent", "KeyIndex=2");
        seen.length = 0;
        context.sendStatus("StatusEvent", "Status=XK_CONNECTED_24");
        context.sendStatus("KeyDownEvent", "KeyIndex=2");
        context.sendStatus("KeyUpEvent", "KeyIndex=2");
        check("connected anew: held keys released, a key still held comes down again", seen,
              ["keyUp 2 released", "status XK_CONNECTED_24 MV-24", "keyDown 2", "keyUp 2"]);
        keypad.dispose();
    }

    // Each function reaches the extension under its name, with the values and
    // types the native side reads: banks as unsigned integers, except for
    // turnOffRowsOfBacklights, which reads truth values.
    private function functionsReachTheExtensionTyped():void
    {
        var keypad:MervakKeypad = new MervakKeypad();
        var context:ExtensionContext = ExtensionContext.latest;
        check("context: the extension's id", [context.extensionID, context.contextType],
              ["com.quorvel.MervakANE", null]);
        keypad.isSupported();
        keypad.getVersion();
        keypad.startService();
        keypad.setLEDState(1, 2);
        keypad.setKeyLEDState(true, false, 79, 1);
        keypad.setAllKeyLEDState(false, true, 2);
        keypad.setBacklightIntensity(200, 60);
        keypad.turnOffRowsOfBacklights(true, false);
        keypad.stopService();
        var calls:Array = [];
        for (var i:int = 0; i < context.calls.length; i++) {
            var call:Array = context.calls[i];
            var args:Array = [];
            for (var a:int = 1; a < call.length; a++)
                args.push(call[a] + ":" + typeof call[a]);
            calls.push(call[0] + "(" + args.join(",") + ")");
        }
        check("functions: names, arguments and their types", calls, [
            "isSupported()", "getVersion()", "startService()", "setLEDState(1:number,2:number)",
            "setKeyLEDState(1:number,0:number,79:number,1:number)",
            "setAllKeyLEDState(0:number,1:number,2:number)", "setBacklightIntensity(200:number,60:number)",
            "turnOffRowsOfBacklights(true:boolean,false:boolean)", "stopService()"]);
        keypad.dispose();
    }

    // The queries answer what the extension answers, and nothing that is not
    // a Boolean true or a String passes for one.
    private function answersOfTheQueries():void
    {
        var answers:Array = [[true, "1.0.1b", "true 1.0.1b"], [null, null, "false null"],
                             [false, 5, "false null"], ["true", true, "false null"], [1, "", "false "]];
        for (var i:int = 0; i < answers.length; i++) {
            ExtensionContext.answers = {isSupported: answers[i][0], getVersion: answers[i][1]};
            var keypad:MervakKeypad = new MervakKeypad();
            check("queries: extension answers " + answers[i][0] + ", " + answers[i][1],
                  [keypad.isSupported() + " " + keypad.getVersion()], [answers[i][2]]);
            keypad.dispose();
        }
        ExtensionContext.answers = {};
    }

    private function disposeEndsTheContext():void
    {
        ExtensionContext.answers = {isSupported: true};
        var keypad:MervakKeypad = new MervakKeypad();
        var context:ExtensionContext = ExtensionContext.latest;
        var seen:Array = record(keypad);
        keypad.dispose();
        keypad.dispose();
        keypad.startService();
        keypad.setKeyLEDState(true, true, 1, 1);
        context.sendStatus("KeyDownEvent", "KeyIndex=1");
        check("dispose: context disposed, nothing called or received after it",
              [context.disposed, context.calls.length, seen.length, keypad.isSupported(), keypad.getVersion()],
              [true, 0, 0, false, null]);
        ExtensionContext.answers = {};
    }

    // An extension that cannot be loaded leaves an unsupported keypad object.
    private function contextThatCannotBeCreated():void
    {
        var before:int = ExtensionContext.created.length;
        ExtensionContext.creationError = new Error("the extension is not in the application descriptor");
        var outcome:String;
        try {
            var keypad:MervakKeypad = new MervakKeypad();
            keypad.startService();
            keypad.setLEDState(0, 1);
            keypad.dispose();
            outcome = keypad.isSupported() + " " + keypad.getVersion();
        } catch (error:Error) {
            outcome = "thrown " + error.message;
        }
        ExtensionContext.creationError = null;
        check("context cannot be created: unsupported, nothing thrown",
              [outcome, ExtensionContext.created.length], ["false null", before]);
    }

    private function record(keypad:MervakKeypad):Array
    {
        var seen:Array = [];
        var listener:Function = function(event:Event):void {
            seen.push(describe(event));
        };
        for (var i:int = 0; i < EVENT_TYPES.length; i++)
            keypad.addEventListener(EVENT_TYPES[i], listener);
        return seen;
    }

    private static function describe(event:Event):String
    {
        if (event is KeypadKeyEvent) {
            var key:KeypadKeyEvent = KeypadKeyEvent(event);
            return (key.type == KeypadKeyEvent.KEY_DOWN ? "keyDown " : "keyUp ") + key.keyIndex
                + (key.releasedOnConnectionChange ? " released" : "");
        }
        if (event is KeypadJoystickEvent) {
            var joystick:KeypadJoystickEvent = KeypadJoystickEvent(event);
            return "joystick " + joystick.x + " " + joystick.y + " " + joystick.twist;
        }
        if (event is KeypadStatusEvent) {
            var status:KeypadStatusEvent = KeypadStatusEvent(event);
            return "status " + status.status + " " + status.model;
        }
        if (event is KeypadLogEvent)
            return "log " + KeypadLogEvent(event).message;
        if (event is KeypadErrorEvent)
            return "error " + KeypadErrorEvent(event).code + "|" + KeypadErrorEvent(event).level;
        return "unexpected " + event;
    }

    private function check(name:String, actual:Array, expected:Array):void
    {
        var same:Boolean = actual.length == expected.length;
        for (var i:int = 0; same && i < actual.length; i++)
            same = actual[i] === expected[i];
        if (same) {
            passed++;
            console.log("ok - " + name);
        } else {
            failed++;
            console.log("not ok - " + name + "\n    expected: " + expected.join(" / ") + "\n    actual:   " + actual.join(" / "));
        }
    }
}
}
