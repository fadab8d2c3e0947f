package
{
import com.quorvel.mervak.KeypadErrorEvent;
import com.quorvel.mervak.KeypadEventParser;
import com.quorvel.mervak.KeypadJoystickEvent;
import com.quorvel.mervak.KeypadKeyEvent;
import com.quorvel.mervak.KeypadLogEvent;
import com.quorvel.mervak.KeypadStatusEvent;
import com.quorvel.mervak.MervakKeypad;

import flash.errors.IllegalOperationError;
import flash.events.Event;
import flash.external.ExtensionContext;

/**
 * MervakKeypad's behaviour, run on Node against the test extension context:
 *   node KeypadBehaviourTests.js STATUS_EVENT_TABLE VERSION_FILE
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
        throwingListenersLoseNoEvent();
        errorStatusCarriesTheReason();
        lightValuesOutOfRangeAreRefused();
        oneLiveKeypadAtATime();
        versions(String(fs.readFileSync(process.argv[3], "utf8")).split("\n")[0]);
        functionsReachTheExtensionTyped();
        answersOfTheQueries();
        disposeEndsTheContext();
        stateOfTheLastStatus();
        keysHeldAcrossStopAndDisposeAreReleased();
        isSupportedCreatesNothing();
        // Last: a context that cannot be created is remembered for the run.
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

    // A listener that throws stops neither the other releases nor the status:
    // each event is dispatched, then the first error surfaces.
    private function throwingListenersLoseNoEvent():void
    {
        var keypad:MervakKeypad = new MervakKeypad();
        var context:ExtensionContext = ExtensionContext.latest;
        var seen:Array = record(keypad);
        var throwing:Function = function(event:Event):void {
            throw new Error("listener failed on " + describe(event));
        };
        context.sendStatus("StatusEvent", "Status=XK_CONNECTED_80");
        context.sendStatus("KeyDownEvent", "KeyIndex=3");
        context.sendStatus("KeyDownEvent", "KeyIndex=0");
        keypad.addEventListener(KeypadKeyEvent.KEY_UP, throwing);
        keypad.addEventListener(KeypadStatusEvent.STATUS, throwing);
        seen.length = 0;
        var thrown:String = "nothing thrown";
        try {
            context.sendStatus("StatusEvent", "Status=XK_DISCONNECTED");
        } catch (error:Error) {
            thrown = error.message;
        }
        check("throwing listener: every release and the status dispatched, the first error thrown after them",
              seen.concat([thrown]), ["keyUp 3 released", "keyUp 0 released", "status XK_DISCONNECTED none",
                                      "listener failed on keyUp 3 released"]);
        keypad.dispose();
    }

    // XK_ERROR says why: the last error line since the last other status.
    private function errorStatusCarriesTheReason():void
    {
        var keypad:MervakKeypad = new MervakKeypad();
        var context:ExtensionContext = ExtensionContext.latest;
        var seen:Array = [];
        keypad.addEventListener(KeypadStatusEvent.STATUS, function(event:KeypadStatusEvent):void {
            seen.push(describe(event));
        });
        var steps:Array = [
            "INFO  2026-12-24T12:00:00.000 Enumerating... ", "XK_ERROR",
            "ERROR 2026-12-24T12:00:00.100 Error setting up Mervak device ",
            "ERROR 2026-12-24T12:00:00.200 PIEHID library could not be loaded (a function is missing) ",
            "WARN  2026-12-24T12:00:00.300 a warning is no reason ", "XK_ERROR", "XK_ERROR",
            "XK_CONNECTED_80", "XK_ERROR",
            "ERROR 2026-12-24T12:00:01.000 Error writing data to Mervak device ", "XK_DISCONNECTED", "XK_ERROR",
            "FATAL 2026-12-24T12:00:02.000 out of memory ", "XK_ERROR",
            "ERROR 2026-12-24T12:00:03.000 Error setting up Mervak device ", "XK_CONNECTED_24"];
        for (var i:int = 0; i < steps.length; i++) {
            var step:String = steps[i];
            if (step.indexOf("XK_") == 0)
                context.sendStatus("StatusEvent", "Status=" + step);
            else
                context.sendStatus("LogEvent", "Message=" + step);
        }
        // The extension logs a HID library that cannot be loaded once per
        // process: a keypad created after this one is disposed still says why.
        context.sendStatus("LogEvent", "Message=ERROR 2026-12-24T12:00:04.000 PIEHID library could not be loaded ");
        context.sendStatus("StatusEvent", "Status=XK_ERROR");
        keypad.dispose();
        keypad = new MervakKeypad();
        context = ExtensionContext.latest;
        keypad.addEventListener(KeypadStatusEvent.STATUS, function(event:KeypadStatusEvent):void {
            seen.push("next keypad: " + describe(event));
        });
        context.sendStatus("StatusEvent", "Status=XK_ERROR");
        context.sendStatus("StatusEvent", "Status=XK_CONNECTED_80");
        check("reason: XK_ERROR carries the last error line since the last other status", seen, [
            "status XK_ERROR none", "status XK_ERROR none (PIEHID library could not be loaded (a function is missing))",
            "status XK_ERROR none (PIEHID library could not be loaded (a function is missing))",
            "status XK_CONNECTED_80 MV-80", "status XK_ERROR none", "status XK_DISCONNECTED none",
            "status XK_ERROR none", "status XK_ERROR none (out of memory)", "status XK_CONNECTED_24 MV-24",
            "status XK_ERROR none (PIEHID library could not be loaded)",
            "next keypad: status XK_ERROR none (PIEHID library could not be loaded)",
            "next keypad: status XK_CONNECTED_80 MV-80"]);
        var lines:Array = [["ERROR 2026-12-24T12:00:00.000 a b=c&d ", "a b=c&d"], ["ERROR  x", null],
                           ["ERRORS 2026-12-24T12:00:00.000 x", null], ["INFO  2026-12-24T12:00:00.000 x", null],
                           ["", null], [null, null]];
        var texts:Array = [];
        var expected:Array = [];
        for (var l:int = 0; l < lines.length; l++) {
            texts.push(String(KeypadEventParser.errorTextOf(lines[l][0])));
            expected.push(String(lines[l][1]));
        }
        check("reason: the message of an error line, null for other lines", texts, expected);
        keypad.dispose();
    }

    // What the native side would fold into another value is refused before
    // anything is sent; the ends of each range pass (the table is the default
    // implementation's too).
    private function lightValuesOutOfRangeAreRefused():void
    {
        var keypad:MervakKeypad = new MervakKeypad();
        var context:ExtensionContext = ExtensionContext.latest;
        var table:Array = KeypadRules.lightRefusals(keypad, function():int {
            return context.calls.length;
        });
        check("refusals: out-of-range light values refused with RangeError, nothing sent", table[0], table[1]);
        keypad.dispose();
    }

    // The extension serves the context created last: a second live keypad
    // is refused, and the first one keeps its context and its events.
    private function oneLiveKeypadAtATime():void
    {
        var first:MervakKeypad = new MervakKeypad();
        var context:ExtensionContext = ExtensionContext.latest;
        var seen:Array = record(first);
        var contexts:int = ExtensionContext.created.length;
        var refusal:String = "nothing thrown";
        try {
            new MervakKeypad();
        } catch (error:IllegalOperationError) {
            refusal = error.message;
        } catch (error:Error) {
            refusal = "not an IllegalOperationError: " + error;
        }
        context.sendStatus("KeyDownEvent", "KeyIndex=4");
        check("one live keypad: a second one refused, naming the rule; the first one unchanged",
              [refusal.indexOf("MervakKeypad: only one MervakKeypad may be live at a time") == 0 && refusal.indexOf("dispose()") > 0,
               ExtensionContext.created.length - contexts, context.disposed, seen.join()],
              [true, 0, false, "keyDown 4"]);
        first.dispose();
        var second:MervakKeypad = new MervakKeypad();
        check("one live keypad: after dispose() another one gets its own context",
              [ExtensionContext.created.length - contexts, ExtensionContext.latest !== context],
              [1, true]);
        second.dispose();
        var orders:Array = KeypadRules.oneLiveKeypadInEveryOrder();
        check("one live keypad: in every order of dispose()", orders[0], orders[1]);
    }

    // VERSION is the tree's version; nativeVersion is the native side's, and
    // a difference is said once per run, as a log line of the library's own.
    private function versions(treeVersion:String):void
    {
        var lines:Array = [];
        var cases:Array = [["1.0.1b", 0], ["0.9.0", 1], ["0.9.0", 0], ["0.8.0", 0]];
        var outcomes:Array = [];
        var expected:Array = [];
        for (var i:int = 0; i < cases.length; i++) {
            ExtensionContext.answers = {getVersion: cases[i][0] == "1.0.1b" ? MervakKeypad.VERSION : cases[i][0]};
            var keypad:MervakKeypad = new MervakKeypad();
            var logged:Array = [];
            keypad.addEventListener(KeypadLogEvent.LOG, function(event:KeypadLogEvent):void {
                logged.push(event.message);
            });
            keypad.startService();
            keypad.startService();
            outcomes.push(keypad.nativeVersion + " " + keypad.getVersion() + " " + logged.length);
            expected.push(ExtensionContext.answers.getVersion + " " + ExtensionContext.answers.getVersion + " "
                + cases[i][1]);
            lines = lines.concat(logged);
            keypad.dispose();
        }
        ExtensionContext.answers = {};
        check("versions: VERSION is the tree's, nativeVersion the extension's; a mismatch said once per run",
              outcomes.concat([MervakKeypad.VERSION]), expected.concat([treeVersion]));
        var pattern:RegExp = /^WARN  \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} MervakKeypad: the ActionScript library is ([^,]+), the native library 0\.9\.0; use both from the same MervakANE\.ane$/;
        var match:Object = lines.length == 1 ? pattern.exec(lines[0]) : null;
        check("versions: the mismatch line names both versions", [match != null && match[1] == treeVersion],
              [true]);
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
            "getVersion()", "startService()", "setLEDState(1:number,2:number)",
            "setKeyLEDState(1:number,0:number,79:number,1:number)",
            "setAllKeyLEDState(0:number,1:number,2:number)", "setBacklightIntensity(200:number,60:number)",
            "turnOffRowsOfBacklights(true:boolean,false:boolean)", "stopService()"]);
        keypad.dispose();
    }

    // The version query answers what the extension answers, and nothing that
    // is not a String passes for one.
    private function answersOfTheQueries():void
    {
        var answers:Array = [["1.0.1b", "1.0.1b"], [null, "null"], [5, "null"], [true, "null"], ["", ""]];
        for (var i:int = 0; i < answers.length; i++) {
            ExtensionContext.answers = {getVersion: answers[i][0]};
            var keypad:MervakKeypad = new MervakKeypad();
            check("queries: extension answers " + answers[i][0],
                  [keypad.getVersion() + " " + keypad.nativeVersion], [answers[i][1] + " " + answers[i][1]]);
            keypad.dispose();
        }
        ExtensionContext.answers = {};
    }

    private function disposeEndsTheContext():void
    {
        ExtensionContext.answers = {getVersion: "1.0.1b"};
        var keypad:MervakKeypad = new MervakKeypad();
        var context:ExtensionContext = ExtensionContext.latest;
        var seen:Array = record(keypad);
        keypad.dispose();
        keypad.dispose();
        keypad.startService();
        keypad.stopService();
        keypad.setKeyLEDState(true, true, 1, 1);
        context.sendStatus("KeyDownEvent", "KeyIndex=1");
        check("dispose: context disposed, nothing called or received after it",
              [context.disposed, context.calls.length, seen.length, keypad.getVersion(), keypad.nativeVersion],
              [true, 0, 0, null, null]);
        ExtensionContext.answers = {};
    }

    // lastStatus and connectedModel hold what the last status said, from its
    // own dispatch on; none before the first, after stopService() and after
    // dispose(); what cannot be read changes nothing.
    private function stateOfTheLastStatus():void
    {
        var keypad:MervakKeypad = new MervakKeypad();
        var context:ExtensionContext = ExtensionContext.latest;
        var states:Array = [];
        var note:Function = function(when:String):void {
            states.push(when + ": " + keypad.lastStatus + " " + keypad.connectedModel);
        };
        keypad.addEventListener(KeypadStatusEvent.STATUS, function(event:KeypadStatusEvent):void {
            note("in the listener of " + event.status);
        });
        note("created");
        keypad.startService();
        note("started");
        var steps:Array = ["XK_CONNECTED_80", "XK_DISCONNECTED", "XK_ERROR", "XK_CONNECTED_12JOY",
                           "XK_CONNECTED_24", "XK_INIT", "XK_CONNECTED_80"];
        for (var i:int = 0; i < steps.length; i++)
            context.sendStatus("StatusEvent", "Status=" + steps[i]);
        context.sendStatus("StatusEvent", "Status=XK_SOMETHING");
        context.sendStatus("KeyDownEvent", "KeyIndex=4");
        note("after an unreadable status and a key");
        keypad.stopService();
        note("stopped");
        keypad.startService();
        context.sendStatus("StatusEvent", "Status=XK_CONNECTED_12JOY");
        note("started again");
        keypad.dispose();
        note("disposed");
        // A listener of a release that disposes the keypad: the status after
        // it is still dispatched, but the disposed keypad keeps no status.
        var next:MervakKeypad = new MervakKeypad();
        context = ExtensionContext.latest;
        states.push("next keypad: " + next.lastStatus + " " + next.connectedModel);
        context.sendStatus("StatusEvent", "Status=XK_CONNECTED_80");
        context.sendStatus("KeyDownEvent", "KeyIndex=1");
        next.addEventListener(KeypadKeyEvent.KEY_UP, function(event:KeypadKeyEvent):void {
            next.dispose();
        });
        next.addEventListener(KeypadStatusEvent.STATUS, function(event:KeypadStatusEvent):void {
            states.push("next keypad's listener of " + event.status + ": " + next.lastStatus);
        });
        context.sendStatus("StatusEvent", "Status=XK_DISCONNECTED");
        states.push("next keypad disposed by a listener: " + next.lastStatus + " " + next.connectedModel);
        check("state: lastStatus and connectedModel", states, [
            "created: null none", "started: null none",
            "in the listener of XK_CONNECTED_80: XK_CONNECTED_80 MV-80",
            "in the listener of XK_DISCONNECTED: XK_DISCONNECTED none",
            "in the listener of XK_ERROR: XK_ERROR none",
            "in the listener of XK_CONNECTED_12JOY: XK_CONNECTED_12JOY MV-12",
            "in the listener of XK_CONNECTED_24: XK_CONNECTED_24 MV-24",
            "in the listener of XK_INIT: XK_INIT none",
            "in the listener of XK_CONNECTED_80: XK_CONNECTED_80 MV-80",
            "after an unreadable status and a key: XK_CONNECTED_80 MV-80",
            "stopped: null none",
            "in the listener of XK_CONNECTED_12JOY: XK_CONNECTED_12JOY MV-12",
            "started again: XK_CONNECTED_12JOY MV-12", "disposed: null none", "next keypad: null none",
            "next keypad's listener of XK_DISCONNECTED: null",
            "next keypad disposed by a listener: null none"]);
    }

    // stopService() and dispose() leave no key down: each key still held is
    // released as at a connection change, after the extension was asked to
    // stop; until the next startService() the stopped service's key,
    // joystick and status events are not passed on, its log lines are.
    private function keysHeldAcrossStopAndDisposeAreReleased():void
    {
        var keypad:MervakKeypad = new MervakKeypad();
        var context:ExtensionContext = ExtensionContext.latest;
        var seen:Array = record(keypad);
        var lastCallAtRelease:Array = [];
        keypad.addEventListener(KeypadKeyEvent.KEY_UP, function(event:KeypadKeyEvent):void {
            if (event.releasedOnConnectionChange)
                lastCallAtRelease.push(context.calls[context.calls.length - 1][0]);
        });
        keypad.startService();
        context.sendStatus("StatusEvent", "Status=XK_CONNECTED_80");
        context.sendStatus("KeyDownEvent", "KeyIndex=5");
        context.sendStatus("KeyDownEvent", "KeyIndex=7");
        context.sendStatus("KeyDownEvent", "KeyIndex=2");
        context.sendStatus("KeyUpEvent", "KeyIndex=7");
        seen.length = 0;
        keypad.stopService();
        check("stopService: held keys released, in press order, after the call to stop",
              seen.concat(lastCallAtRelease), ["keyUp 5 released", "keyUp 2 released", "stopService", "stopService"]);

        seen.length = 0;
        context.sendStatus("KeyUpEvent", "KeyIndex=5");
        context.sendStatus("KeyDownEvent", "KeyIndex=9");
        context.sendStatus("JoystickEvent", "X=1&Y=2&Z=0");
        context.sendStatus("StatusEvent", "Status=XK_CONNECTED_80");
        context.sendStatus("LogEvent", "Message=INFO  2026-12-24T12:00:00.000 Closing Mervak device... ");
        keypad.stopService();
        check("stopService: nothing of the stopped service but its log lines, nothing released twice", seen,
              ["log INFO  2026-12-24T12:00:00.000 Closing Mervak device... "]);

        seen.length = 0;
        keypad.startService();
        context.sendStatus("StatusEvent", "Status=XK_CONNECTED_80");
        context.sendStatus("KeyDownEvent", "KeyIndex=3");
        var throwing:Function = function(event:Event):void {
            throw new Error("listener failed on " + describe(event));
        };
        keypad.addEventListener(KeypadKeyEvent.KEY_UP, throwing);
        var thrown:String = "nothing thrown";
        try {
            keypad.dispose();
        } catch (error:Error) {
            thrown = error.message;
        }
        context.sendStatus("KeyUpEvent", "KeyIndex=3");
        check("dispose: a held key released after the context ended, a throwing listener notwithstanding",
              seen.concat([thrown, context.disposed]), ["status XK_CONNECTED_80 MV-80", "keyDown 3",
              "keyUp 3 released", "listener failed on keyUp 3 released", true]);

        keypad = new MervakKeypad();
        context = ExtensionContext.latest;
        seen = record(keypad);
        keypad.startService();
        context.sendStatus("KeyDownEvent", "KeyIndex=6");
        keypad.addEventListener(KeypadKeyEvent.KEY_UP, throwing);
        thrown = "nothing thrown";
        try {
            keypad.stopService();
        } catch (error:Error) {
            thrown = error.message;
        }
        keypad.dispose();
        check("stopService: a throwing listener does not keep the extension from stopping",
              seen.concat([thrown, context.calls[context.calls.length - 1][0]]),
              ["keyDown 6", "keyUp 6 released", "listener failed on keyUp 6 released", "stopService"]);
    }

    // Asking MervakKeypad.isSupported creates no context, calls nothing and
    // takes no turn; it is true where the runtime knows the extension.
    private function isSupportedCreatesNothing():void
    {
        var contexts:int = ExtensionContext.created.length;
        ExtensionContext.directoryLookups = [];
        var answers:Array = [MervakKeypad.isSupported];
        var keypad:MervakKeypad = new MervakKeypad();
        var context:ExtensionContext = ExtensionContext.latest;
        answers.push(MervakKeypad.isSupported);
        keypad.dispose();
        answers.push(MervakKeypad.isSupported);
        ExtensionContext.extensionDirectory = null;
        answers.push(MervakKeypad.isSupported);
        ExtensionContext.extensionDirectory = {path: "extensions/com.quorvel.MervakANE"};
        check("isSupported: true where the runtime knows the extension, false where it does not",
              answers, [true, true, true, false]);
        check("isSupported: no context created, nothing called, no turn taken",
              [ExtensionContext.created.length - contexts, context.calls.length,
               ExtensionContext.directoryLookups.join()],
              [1, 0, "com.quorvel.MervakANE,com.quorvel.MervakANE,com.quorvel.MervakANE,com.quorvel.MervakANE"]);
    }

    // An extension that cannot be loaded leaves an unsupported keypad object.
    private function contextThatCannotBeCreated():void
    {
        var before:int = ExtensionContext.created.length;
        var supportedBefore:Boolean = MervakKeypad.isSupported;
        ExtensionContext.creationError = new Error("the extension is not in the application descriptor");
        var outcome:String;
        try {
            var keypad:MervakKeypad = new MervakKeypad();
            keypad.startService();
            keypad.setLEDState(0, 1);
            keypad.stopService();
            outcome = MervakKeypad.isSupported + " " + keypad.getVersion() + " " + keypad.nativeVersion + " "
                + keypad.lastStatus + " " + keypad.connectedModel;
            keypad.dispose();
        } catch (error:Error) {
            outcome = "thrown " + error.message;
        }
        ExtensionContext.creationError = null;
        check("context cannot be created: unsupported from then on, nothing thrown",
              [supportedBefore, outcome, ExtensionContext.created.length], [true, "false null null null none", before]);
        // The keypad without a context gave its turn back: the next one gets a context.
        var next:String;
        try {
            new MervakKeypad().dispose();
            next = "created, contexts " + (ExtensionContext.created.length - before);
        } catch (error:Error) {
            next = "thrown " + error.message;
        }
        check("context cannot be created: dispose() frees the turn", [next], ["created, contexts 1"]);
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
            return "status " + status.status + " " + status.model + (status.reason == "" ? "" : " (" + status.reason + ")");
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
