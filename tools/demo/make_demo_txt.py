#!/usr/bin/env python3
"""Writes data/Demo.txt: the 36 answers the demo plays, one every two seconds.

A status line carries, after the frame head, the run state, two reserved bytes, the two
switch words, the four alarm words and 22 measurements in the record's memory order (no
negative battery values). Voltages, currents and frequencies are tenths, powers
thousandths, the rest whole numbers. A parallel-information line is a short answer of
22 INFO characters. Every line is a well-formed frame with its length and frame
checksums, although the demo checks neither.

Usage: tools/demo/make_demo_txt.py [output]   (default: data/Demo.txt beside this tree)
"""

import pathlib
import sys

# Measurement order of a status line.
FIELDS = [
    "InputVoltage", "InputCurrent", "InputPowerFactor", "InputFrequency",
    "OutputVoltage", "OutputCurrent", "LoadPercent", "OutputPowerFactor",
    "LoadPeakRate", "OutputFrequency", "PositiveBusVoltage", "NegativeBusVoltage",
    "PositiveBatteryVoltage", "PositiveBatteryCurrent", "InverterVoltage",
    "InverterFrequency", "ActivePower", "ApparentPower", "Temperature",
    "BatteryCapacity", "BackupTime", "BypassSwitchCount",
]

# Switch word 1: rectifier working, input supply working, mains supply, charging, EPO.
RECT, INPUT, MAINS, CHARGE, EPO = 0x40, 0x10, 0x08, 0x04, 0x80
# Switch word 2: self-test, inverter state (bits 14-13), parallel system on bypass,
# inverter master, maintenance bypass closed, input switch closed, output source (3-2).
SELFTEST, PAR_BYPASS, MASTER, MBYPASS, INSW = 0x8000, 0x0100, 0x0040, 0x0020, 0x0010
INV_OFF, INV_SOFT, INV_READY, INV_ON = 0x0000, 0x2000, 0x4000, 0x6000
OUT_NONE, OUT_BYPASS, OUT_INVERTER = 0x0, 0x4, 0x8

# Alarm bits used by the story.
W2_MAINS_V, W2_MAINS_F, W2_PREALARM = 1 << 6, 1 << 7, 1 << 8
W1_INV_TEMP = 1 << 13
W3_INV_FAULT = 1 << 15
W4_PAR_OVERLOAD, W4_OVERLOAD = 1 << 11, 1 << 12

MAINS_VALUES = dict(
    InputVoltage=2300, InputCurrent=152, InputPowerFactor=99, InputFrequency=500,
    OutputVoltage=2300, OutputCurrent=135, LoadPercent=52, OutputPowerFactor=80,
    LoadPeakRate=14, OutputFrequency=500, PositiveBusVoltage=360, NegativeBusVoltage=360,
    PositiveBatteryVoltage=240, PositiveBatteryCurrent=12, InverterVoltage=2300,
    InverterFrequency=500, ActivePower=2480, ApparentPower=3100, Temperature=31,
    BatteryCapacity=100, BackupTime=42, BypassSwitchCount=0,
)
NO_OUTPUT = dict(OutputVoltage=0, OutputCurrent=0, LoadPercent=0, LoadPeakRate=0,
                 OutputFrequency=0, InverterVoltage=0, InverterFrequency=0,
                 ActivePower=0, ApparentPower=0)
NO_INPUT = dict(InputVoltage=0, InputCurrent=0, InputPowerFactor=0, InputFrequency=0)


def status(address, run_state, sw1, sw2, alarms=(0, 0, 0, 0), **values):
    return ("status", address, run_state, sw1, sw2, alarms, values)


def parallel(bypass_v, bypass_f, app_power, act_power, working, on_inverter, master=1):
    return ("parallel", bypass_v, bypass_f, app_power, act_power, working, on_inverter, master)


ON_MAINS = RECT | INPUT | MAINS | CHARGE
ON_BATTERY = RECT
U1_INVERTER = INV_ON | MASTER | INSW | OUT_INVERTER
U2_INVERTER = INV_ON | INSW | OUT_INVERTER

STORY = [
    # Both units are switched on: rectifiers run, the inverters start one after the other.
    status(1, 1, ON_MAINS, INSW | INV_OFF, **NO_OUTPUT, BatteryCapacity=96, Temperature=24),
    status(2, 1, ON_MAINS, INSW | INV_OFF, **NO_OUTPUT, BatteryCapacity=95, Temperature=24,
           InputVoltage=2298),
    status(1, 6, ON_MAINS, INSW | INV_SOFT, **dict(NO_OUTPUT, InverterVoltage=1650,
                                                   InverterFrequency=500), Temperature=25),
    status(2, 6, ON_MAINS, INSW | INV_SOFT, **dict(NO_OUTPUT, InverterVoltage=1720,
                                                   InverterFrequency=500), Temperature=25),
    parallel(2300, 500, 0, 0, 2, 0),
    # Mains operation: the two inverters share the load.
    status(1, 3, ON_MAINS, U1_INVERTER, Temperature=28, BatteryCapacity=98),
    status(2, 3, ON_MAINS, U2_INVERTER, InputVoltage=2298, OutputCurrent=133,
           ActivePower=2450, ApparentPower=3060, Temperature=28, BatteryCapacity=97),
    parallel(2300, 500, 6160, 4930, 2, 2),
    # The mains fails: both units change to battery with the mains alarms.
    status(1, 4, ON_BATTERY, U1_INVERTER, (0, W2_MAINS_V | W2_MAINS_F, 0, 0), **NO_INPUT,
           PositiveBatteryVoltage=232, PositiveBatteryCurrent=118, BatteryCapacity=92,
           BackupTime=38, Temperature=30, PositiveBusVoltage=352, NegativeBusVoltage=352),
    status(2, 4, ON_BATTERY, U2_INVERTER, (0, W2_MAINS_V | W2_MAINS_F, 0, 0), **NO_INPUT,
           PositiveBatteryVoltage=231, PositiveBatteryCurrent=116, BatteryCapacity=91,
           BackupTime=37, Temperature=30, PositiveBusVoltage=351, NegativeBusVoltage=351),
    parallel(0, 0, 6160, 4930, 2, 2),
    status(1, 4, ON_BATTERY, U1_INVERTER, (0, W2_MAINS_V | W2_MAINS_F, 0, 0), **NO_INPUT,
           PositiveBatteryVoltage=226, PositiveBatteryCurrent=121, BatteryCapacity=64,
           BackupTime=24, Temperature=31, PositiveBusVoltage=348, NegativeBusVoltage=348),
    # The batteries run down: pre-alarm on both units.
    status(1, 4, ON_BATTERY, U1_INVERTER, (0, W2_MAINS_V | W2_MAINS_F | W2_PREALARM, 0, 0),
           **NO_INPUT, PositiveBatteryVoltage=218, PositiveBatteryCurrent=126,
           BatteryCapacity=21, BackupTime=6, Temperature=32, PositiveBusVoltage=344,
           NegativeBusVoltage=344),
    status(2, 4, ON_BATTERY, U2_INVERTER, (0, W2_MAINS_V | W2_MAINS_F | W2_PREALARM, 0, 0),
           **NO_INPUT, PositiveBatteryVoltage=217, PositiveBatteryCurrent=125,
           BatteryCapacity=19, BackupTime=5, Temperature=32, PositiveBusVoltage=343,
           NegativeBusVoltage=343),
    # The mains returns: the alarms clear and the batteries recharge.
    status(1, 3, ON_MAINS, U1_INVERTER, InputCurrent=178, PositiveBatteryCurrent=48,
           BatteryCapacity=24, BackupTime=8, Temperature=31),
    status(2, 3, ON_MAINS, U2_INVERTER, InputVoltage=2298, InputCurrent=176,
           PositiveBatteryCurrent=47, BatteryCapacity=22, BackupTime=7, Temperature=31),
    parallel(2300, 500, 6160, 4930, 2, 2),
    # A load step overloads the system: both units transfer the load to the bypass.
    status(1, 2, ON_MAINS, INV_READY | MASTER | INSW | PAR_BYPASS | OUT_BYPASS,
           (0, 0, 0, W4_OVERLOAD), OutputCurrent=305, LoadPercent=118, LoadPeakRate=17,
           ActivePower=5620, ApparentPower=7050, PositiveBatteryCurrent=40,
           BatteryCapacity=31, BackupTime=10, Temperature=36, BypassSwitchCount=1),
    status(2, 2, ON_MAINS, INV_READY | INSW | PAR_BYPASS | OUT_BYPASS,
           (0, 0, 0, W4_PAR_OVERLOAD), InputVoltage=2298, OutputCurrent=302,
           LoadPercent=117, LoadPeakRate=17, ActivePower=5580, ApparentPower=7000,
           PositiveBatteryCurrent=39, BatteryCapacity=29, BackupTime=9, Temperature=36,
           BypassSwitchCount=1),
    parallel(2300, 500, 14050, 11200, 2, 0),
    # The load drops again: back to the inverters.
    status(1, 3, ON_MAINS, U1_INVERTER, OutputCurrent=141, LoadPercent=55,
           PositiveBatteryCurrent=35, BatteryCapacity=38, BackupTime=13, Temperature=35,
           BypassSwitchCount=1),
    status(2, 3, ON_MAINS, U2_INVERTER, InputVoltage=2298, OutputCurrent=139,
           LoadPercent=54, PositiveBatteryCurrent=34, BatteryCapacity=36, BackupTime=12,
           Temperature=35, BypassSwitchCount=1),
    # An economy period: the load runs on the bypass, the inverter stands by.
    status(1, 7, ON_MAINS, INV_READY | MASTER | INSW | OUT_BYPASS, InputCurrent=139,
           InputPowerFactor=98, OutputCurrent=138, LoadPercent=54, InverterVoltage=2290,
           PositiveBatteryCurrent=30, BatteryCapacity=45, BackupTime=16, Temperature=30,
           BypassSwitchCount=2),
    parallel(2300, 500, 6200, 4960, 2, 1),
    status(1, 3, ON_MAINS, U1_INVERTER, OutputCurrent=138, LoadPercent=54,
           PositiveBatteryCurrent=26, BatteryCapacity=52, BackupTime=19, Temperature=31,
           BypassSwitchCount=2),
    # A battery self-test: the batteries carry unit 1 for a moment.
    status(1, 5, RECT | INPUT, SELFTEST | U1_INVERTER, InputCurrent=8,
           PositiveBatteryVoltage=236, PositiveBatteryCurrent=112, BatteryCapacity=55,
           BackupTime=20, Temperature=32, BypassSwitchCount=2),
    status(1, 3, ON_MAINS, U1_INVERTER, PositiveBatteryCurrent=28, BatteryCapacity=54,
           BackupTime=20, Temperature=32, BypassSwitchCount=2),
    # Unit 2 overheats and fails; unit 1 carries the load alone.
    status(2, 10, ON_MAINS, INV_OFF | INSW | OUT_NONE, (W1_INV_TEMP, 0, W3_INV_FAULT, 0),
           **NO_OUTPUT, InputVoltage=2298, InputCurrent=11, Temperature=78,
           BatteryCapacity=60, BackupTime=22, BypassSwitchCount=1),
    parallel(2300, 500, 6180, 4940, 1, 1),
    # The service engineer closes its maintenance bypass; the unit cools down.
    status(2, 9, ON_MAINS, INV_OFF | INSW | MBYPASS, (0, 0, W3_INV_FAULT, 0), **NO_OUTPUT,
           InputVoltage=2298, InputCurrent=10, Temperature=46, BatteryCapacity=68,
           BackupTime=25, BypassSwitchCount=1),
    # The fault is cleared: unit 2 starts its inverter and takes its share again.
    status(2, 6, ON_MAINS, INSW | INV_SOFT, **dict(NO_OUTPUT, InverterVoltage=1700,
                                                   InverterFrequency=500),
           InputVoltage=2298, InputCurrent=24, Temperature=38, BatteryCapacity=74,
           BackupTime=28, BypassSwitchCount=1),
    status(2, 3, ON_MAINS, U2_INVERTER, InputVoltage=2298, OutputCurrent=134,
           ActivePower=2460, ApparentPower=3080, Temperature=36, BatteryCapacity=80,
           BackupTime=31, BypassSwitchCount=1),
    parallel(2300, 500, 6180, 4940, 2, 2),
    # At the end of the day the emergency stop switches both units off.
    status(1, 8, EPO | ON_MAINS, INV_OFF | INSW | OUT_NONE, **NO_OUTPUT, InputCurrent=9,
           Temperature=30, BatteryCapacity=86, BackupTime=34, BypassSwitchCount=2),
    status(2, 8, EPO | ON_MAINS, INV_OFF | INSW | OUT_NONE, **NO_OUTPUT, InputVoltage=2298,
           InputCurrent=9, Temperature=30, BatteryCapacity=84, BackupTime=33,
           BypassSwitchCount=1),
    parallel(2300, 500, 0, 0, 2, 0),
]


def hex2(v):
    return "%02X" % v


def hex4(v):
    return "%04X" % v


def length_field(lenid):
    total = (lenid & 0xF) + ((lenid >> 4) & 0xF) + ((lenid >> 8) & 0xF)
    return "%X" % ((-total) & 0xF) + "%03X" % lenid


def frame(address, info):
    head = "~21" + hex2(address) + "2A00" + length_field(len(info)) + info
    checksum = (-sum(ord(c) for c in head[1:])) & 0xFFFF
    return head + hex4(checksum)


def line_text(entry):
    if entry[0] == "parallel":
        _, bypass_v, bypass_f, app, act, working, on_inverter, master = entry
        info = hex4(bypass_v) + hex4(bypass_f) + hex4(app) + hex4(act)
        info += hex2(working) + hex2(on_inverter) + hex2(master)
        return frame(master, info)
    _, address, run_state, sw1, sw2, alarms, overrides = entry
    values = dict(MAINS_VALUES)
    unknown = set(overrides) - set(FIELDS)
    if unknown:
        raise ValueError("unknown fields: %s" % sorted(unknown))
    values.update(overrides)
    info = hex2(run_state) + "00" + "00" + hex4(sw1) + hex4(sw2)
    info += "".join(hex4(w) for w in alarms)
    info += "".join(hex4(values[f]) for f in FIELDS)
    return frame(address, info)


def main():
    if len(STORY) != 36:
        raise SystemExit("the demo plays 36 lines, the story has %d" % len(STORY))
    default = pathlib.Path(__file__).resolve().parents[2] / "data" / "Demo.txt"
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    lines = [line_text(e) for e in STORY]
    out.write_text("\n".join(lines) + "\n", encoding="ascii", newline="")


if __name__ == "__main__":
    main()
