#!/usr/bin/env python3
"""Independent check of the statistics context.

Writes monthly archives with the synthetic station, has the core rebuild its
statistics with nimbulo-stats-dump, and recomputes the same figures here from
the archive bytes alone, without any of the core's code:

- outdoor temperature minimum and maximum with their times,
- total rainfall,
- heating and cooling degree days (base 18.3 degC),
- the 16 wind direction sector counts (read back from Database.bin, since no
  statistics query returns them),

for a few chosen days and for whole months. It also checks that the day,
month and year nodes of Database.bin hold the same figures the queries answer.
Any difference is listed and the exit status is 1 (2 when a tool fails).

Usage: independent_check.py SYNTH DUMP BIN_DIR WORK_DIR
  SYNTH    the nimbulo-synth program
  DUMP     the nimbulo-stats-dump program
  BIN_DIR  folder holding libnbcore.so and Plugins/WlkReader.so
  WORK_DIR scratch folder; its "archives" and "database" subfolders are replaced

Everything runs with TZ=UTC: a record's time is then the UTC midnight of its
day plus its minutes, whatever the station's daylight-saving setting.
"""

import bisect
import calendar
import math
import os
import shutil
import struct
import subprocess
import sys
import time

# The archives: two stretches with a gap between them, different archive
# intervals and rain collectors, and a leap February.
SYNTH_RUNS = [
    ["--start", "2023-12", "--months", "3", "--interval", "5", "--seed", "11",
     "--rain-collector", "0x2000"],
    ["--start", "2024-06", "--months", "3", "--interval", "10", "--seed", "11"],
]
MONTHS_CHECKED = [(2024, 1), (2024, 7)]
# Days checked besides the wettest, a dry one and the hottest (chosen from the
# data): the first day of the history (no record at its midnight), the first
# and last day of a month (midnight records from the neighbouring file), the
# leap day and the last day of the history.
FIXED_DAYS = [(2023, 12, 1), (2024, 1, 1), (2024, 1, 31), (2024, 2, 29), (2024, 8, 31)]

OUTDOOR_TEMPERATURE = 5
CODE_MIN = 0x01000000 | OUTDOOR_TEMPERATURE
CODE_MIN_TIME = 0x03000000 | OUTDOOR_TEMPERATURE
CODE_MAX = 0x04000000 | OUTDOOR_TEMPERATURE
CODE_MAX_TIME = 0x06000000 | OUTDOOR_TEMPERATURE
CODE_RAIN = 0x0F000003
CODE_HDD = 0x22000000
CODE_CDD = 0x23000000
CODES = [CODE_MIN, CODE_MIN_TIME, CODE_MAX, CODE_MAX_TIME, CODE_RAIN, CODE_HDD, CODE_CDD]
CODE_NAMES = {
    CODE_MIN: "outdoor temperature minimum",
    CODE_MIN_TIME: "time of the outdoor temperature minimum",
    CODE_MAX: "outdoor temperature maximum",
    CODE_MAX_TIME: "time of the outdoor temperature maximum",
    CODE_RAIN: "total rainfall",
    CODE_HDD: "heating degree days",
    CODE_CDD: "cooling degree days",
}
TIME_CODES = {CODE_MIN_TIME, CODE_MAX_TIME}

DEGREE_DAY_BASE = 18.3  # degC, heating and cooling alike
DAY = 86400

# ---------------------------------------------------------------------------
# Archive files

HEADER_SIZE = 212
RECORD_SIZE = 88
MM_PER_CLICK = {0x0000: 2.54, 0x1000: 0.254, 0x2000: 0.2, 0x3000: 1.0, 0x6000: 0.1}
NO_READING = -32768  # a two-byte field without a reading


class Record:
    __slots__ = ("time", "temperature", "rain", "direction")

    def __init__(self, time_, temperature, rain, direction):
        self.time = time_
        self.temperature = temperature  # degC or None
        self.rain = rain  # mm or None
        self.direction = direction  # degrees or None


class CheckError(Exception):
    pass


def fahrenheit_to_celsius(f):
    return (f - 32.0) / 1.8


def parse_archive(path):
    """The archive records of one monthly file, with the parse checked against
    what the synthetic station also writes: record types and the day
    summaries' outdoor extremes."""
    # The month comes from the name: year, separator, month, 4-character extension.
    tail = path[-11:]
    year, month = int(tail[0:4]), int(tail[5:7])
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER_SIZE or data[:5] != b"WDAT5":
        raise CheckError(f"{path}: not a WDAT5 archive")

    records = []
    for day in range(1, 32):
        count, start = struct.unpack_from("<hI", data, 20 + 6 * day)
        if count <= 0:
            continue
        start &= 0xFFFF
        if HEADER_SIZE + RECORD_SIZE * (start + count) > len(data):
            raise CheckError(f"{path}: day {day} runs past the end of the file")
        midnight = calendar.timegm((year, month, day, 0, 0, 0))

        summary = HEADER_SIZE + RECORD_SIZE * start
        if data[summary] != 2 or data[summary + RECORD_SIZE] != 3:
            raise CheckError(f"{path}: day {day} does not start with its two summaries")
        summary_high, summary_low = struct.unpack_from("<hh", data, summary + 4)

        raw_temperatures = []
        for number in range(start + 2, start + count):
            at = HEADER_SIZE + RECORD_SIZE * number
            if data[at] != 1:
                raise CheckError(f"{path}: record {number} of day {day} is not an archive record")
            minutes, outside = struct.unpack_from("<hh", data, at + 4)
            (rain_field,) = struct.unpack_from("<H", data, at + 20)
            wind_code = data[at + 28]

            temperature = None
            if outside != NO_READING:
                temperature = fahrenheit_to_celsius(outside * 0.1)
                raw_temperatures.append(outside)
            per_click = MM_PER_CLICK.get(rain_field & 0xF000)
            rain = None if per_click is None else (rain_field & 0x0FFF) * per_click
            direction = wind_code * 22.5 if wind_code <= 15 else None  # 255: calm
            records.append(Record(midnight + 60 * minutes, temperature, rain, direction))

        if raw_temperatures and (max(raw_temperatures), min(raw_temperatures)) != (
                summary_high, summary_low):
            raise CheckError(
                f"{path}: day {day}: records give outdoor extremes "
                f"{max(raw_temperatures)}/{min(raw_temperatures)} tenths of degF, "
                f"the day summary says {summary_high}/{summary_low}")
    return records


class Records:
    """All archive records in time order."""

    def __init__(self, records):
        self.all = sorted(records, key=lambda r: r.time)
        self.times = [r.time for r in self.all]
        for a, b in zip(self.times, self.times[1:]):
            if a == b:
                raise CheckError(f"two records at {iso(a)}")

    def between(self, first, last):
        """The records with first <= time <= last."""
        return self.all[bisect.bisect_left(self.times, first):
                        bisect.bisect_right(self.times, last)]


def read_archives(folder):
    records = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".wlk"):
            records.extend(parse_archive(os.path.join(folder, name)))
    return Records(records)


# ---------------------------------------------------------------------------
# Figures of a day and of a month


class Figures:
    def __init__(self):
        self.minimum = None  # (value, time)
        self.maximum = None
        self.rain = 0.0
        self.heating = 0.0
        self.cooling = 0.0
        self.sectors = [0] * 16


def sector(direction):
    ratio = direction / 22.5
    if ratio < 0 or ratio >= 15.5:
        return 0
    return int(math.floor(ratio + 0.5))


def day_figures(records, year, month, day):
    """The figures of one day from the records the statistics see for it: its
    records from midnight to the next midnight, both included, with the day
    before as history (the rain proration looks one record back)."""
    start = calendar.timegm((year, month, day, 0, 0, 0))
    end = start + DAY
    loaded = records.between(start - DAY, end)
    figures = Figures()

    temperatures = [r for r in loaded if r.temperature is not None]
    for r in temperatures:
        if start <= r.time <= end:
            # Strict comparisons: the earliest of equal extremes wins.
            if figures.minimum is None or r.temperature < figures.minimum[0]:
                figures.minimum = (r.temperature, r.time)
            if figures.maximum is None or r.temperature > figures.maximum[0]:
                figures.maximum = (r.temperature, r.time)

    # Degree days over consecutive pairs whose first record lies in the day.
    for a, b in zip(temperatures, temperatures[1:]):
        if not start <= a.time <= end:
            continue
        mean = (a.temperature + b.temperature) / 2
        length = (b.time - a.time) / DAY
        if length <= 0:
            continue
        if mean < DEGREE_DAY_BASE:
            figures.heating += (DEGREE_DAY_BASE - mean) * length
        if mean > DEGREE_DAY_BASE:
            figures.cooling += (mean - DEGREE_DAY_BASE) * length

    # Rain: the first record of the day counts only the part of its interval
    # after midnight; the last record before a later one past the end counts
    # only the part before the end. A record at midnight closes the interval
    # of the day before, so it adds nothing to this day, not even when it is
    # the first record of the archive.
    rain = [r for r in loaded if r.rain is not None]
    total = 0.0
    for i, r in enumerate(rain):
        if not start <= r.time <= end:
            continue
        if i == 0 or rain[i - 1].time <= start <= r.time:
            if i == 0:
                total = 0.0 if r.time == start else r.rain
            elif r.time != rain[i - 1].time:
                total = r.rain * (r.time - start) / (r.time - rain[i - 1].time)
        elif i + 1 < len(rain) and r.time <= end <= rain[i + 1].time:
            if rain[i + 1].time != r.time:
                total += r.rain * (end - r.time) / (rain[i + 1].time - r.time)
        else:
            total += r.rain
    figures.rain = total

    for r in loaded:
        if r.direction is not None and start <= r.time <= end:
            figures.sectors[sector(r.direction)] += 1
    return figures


def month_figures(records, year, month):
    """A month from its days: the lowest and highest day extremes (the
    earlier day on a tie) and the sums of the rest."""
    figures = Figures()
    for day in range(1, calendar.monthrange(year, month)[1] + 1):
        d = day_figures(records, year, month, day)
        if d.minimum is not None and (figures.minimum is None or d.minimum[0] < figures.minimum[0]):
            figures.minimum = d.minimum
        if d.maximum is not None and (figures.maximum is None or d.maximum[0] > figures.maximum[0]):
            figures.maximum = d.maximum
        figures.rain += d.rain
        figures.heating += d.heating
        figures.cooling += d.cooling
        figures.sectors = [a + b for a, b in zip(figures.sectors, d.sectors)]
    return figures


def expected_answers(figures):
    """Statistic code -> expected value (None where there is no value)."""
    return {
        CODE_MIN: figures.minimum and figures.minimum[0],
        CODE_MIN_TIME: figures.minimum and figures.minimum[1],
        CODE_MAX: figures.maximum and figures.maximum[0],
        CODE_MAX_TIME: figures.maximum and figures.maximum[1],
        CODE_RAIN: figures.rain,
        CODE_HDD: figures.heating,
        CODE_CDD: figures.cooling,
    }


def tolerance(code, expected):
    if code in (CODE_MIN, CODE_MAX):
        return 0.005  # degC: float conversion noise only
    if code == CODE_RAIN:
        return 0.01  # mm
    return 0.01 + 1e-5 * abs(expected)  # degree days summed in single precision


# ---------------------------------------------------------------------------
# Database.bin

SUMMARY_SIZE = 176
PROBE_ENTRY_SIZE = 88
NODE_BLOCK_SIZE = SUMMARY_SIZE + 57 * PROBE_ENTRY_SIZE


class Node:
    """What the check reads from a node block, as raw single-precision bytes
    for the values that are compared with the queries."""

    def __init__(self, data, at):
        if at + NODE_BLOCK_SIZE > len(data):
            raise CheckError("Database.bin ends inside a node block")
        self.rain = data[at:at + 4]
        self.heating = data[at + 168:at + 172]
        self.cooling = data[at + 172:at + 176]
        self.sectors = list(struct.unpack_from("<16I", data, at + 104))
        entry = at + SUMMARY_SIZE + OUTDOOR_TEMPERATURE * PROBE_ENTRY_SIZE
        self.minimum = data[entry + 4:entry + 8]
        (self.minimum_time,) = struct.unpack_from("<i", data, entry + 12)
        self.maximum = data[entry + 16:entry + 20]
        (self.maximum_time,) = struct.unpack_from("<i", data, entry + 24)

    def raw(self, code):
        return {CODE_MIN: self.minimum, CODE_MAX: self.maximum, CODE_RAIN: self.rain,
                CODE_HDD: self.heating, CODE_CDD: self.cooling}.get(code)

    def time(self, code):
        return {CODE_MIN_TIME: self.minimum_time, CODE_MAX_TIME: self.maximum_time}[code]


def read_database(path):
    """Period key ((year,), (year, month) or (year, month, day)) -> Node."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != struct.pack("<f", 1.9):
        raise CheckError("Database.bin does not start with the version 1.9")
    nodes = {}

    def header(at, tag, size):
        if at + size > len(data):
            raise CheckError("Database.bin ends inside a record header")
        got = struct.unpack_from("<h", data, at)[0]
        if got != tag:
            raise CheckError(f"Database.bin: tag {got} at byte {at}, expected {tag}")

    at = 4
    header(at, 528, 20)
    (years,) = struct.unpack_from("<h", data, at + 2)
    at += 20 + NODE_BLOCK_SIZE
    for _ in range(years):
        header(at, 544, 6)
        year, months = struct.unpack_from("<hh", data, at + 2)
        nodes[(year,)] = Node(data, at + 6)
        at += 6 + NODE_BLOCK_SIZE
        for _ in range(months):
            header(at, 576, 6)
            month, days = struct.unpack_from("<hh", data, at + 2)
            nodes[(year, month)] = Node(data, at + 6)
            at += 6 + NODE_BLOCK_SIZE
            for _ in range(days):
                header(at, 768, 36)
                (day,) = struct.unpack_from("<h", data, at + 2)
                nodes[(year, month, day)] = Node(data, at + 36)
                at += 36 + NODE_BLOCK_SIZE
    if at != len(data):
        raise CheckError(f"Database.bin has {len(data) - at} bytes after its last record")
    return nodes


# ---------------------------------------------------------------------------


def iso(t):
    return time.strftime("%Y-%m-%d %H:%M", time.gmtime(t)) + " UTC"


def period_text(key):
    return "-".join([f"{key[0]:04d}"] + [f"{k:02d}" for k in key[1:]])


def describe(code, value):
    if value is None:
        return "no value"
    if code in TIME_CODES:
        return f"{value} ({iso(value)})"
    return f"{value:.4f}"


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout + result.stderr)
        raise CheckError(f"{os.path.basename(command[0])} failed with status {result.returncode}")
    return result.stdout


def choose_days(records):
    """The fixed days plus the wettest and a dry day of January and the
    hottest day of July."""
    january = [(d, day_figures(records, 2024, 1, d)) for d in range(1, 32)]
    july = [(d, day_figures(records, 2024, 7, d)) for d in range(1, 32)]
    wettest = max(january, key=lambda x: x[1].rain)[0]
    dry = [d for d, f in january if f.rain == 0.0]
    hottest = max(july, key=lambda x: x[1].maximum[0])[0]
    days = list(FIXED_DAYS) + [(2024, 1, wettest), (2024, 7, hottest)]
    if dry:
        days.append((2024, 1, dry[len(dry) // 2]))
    return sorted(set(days))


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    synth, dump, bin_dir, work = argv[1:]
    os.environ["TZ"] = "UTC"
    time.tzset()
    archives = os.path.join(work, "archives")
    database = os.path.join(work, "database")
    for folder in (archives, database):
        shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(archives)

    try:
        for options in SYNTH_RUNS:
            run([synth, "--out", archives] + options)
        records = read_archives(archives)
        days = choose_days(records)
        periods = [d for d in days] + MONTHS_CHECKED

        command = [dump]
        for code in CODES:
            command += ["--code", f"0x{code:08X}"]
        command += [os.path.join(bin_dir, "libnbcore.so"),
                    os.path.join(bin_dir, "Plugins", "WlkReader.so"), archives, database]
        command += [period_text(p) for p in periods]
        answers = {}
        for line in run(command).splitlines():
            fields = line.split()
            if len(fields) == 3:
                answers[(fields[0], int(fields[1], 16))] = fields[2]
    except (CheckError, OSError) as e:
        print(f"independent check could not run: {e}")
        return 2

    problems = []
    try:
        nodes = read_database(os.path.join(database, "Database.bin"))
    except (CheckError, OSError) as e:
        problems.append(f"Database.bin cannot be read: {e}")
        nodes = None
    print(f"{len(records.all)} archive records; checking {len(days)} days and "
          f"{len(MONTHS_CHECKED)} months")
    for key in periods:
        name = period_text(key)
        figures = day_figures(records, *key) if len(key) == 3 else month_figures(records, *key)
        expected = expected_answers(figures)
        print(f"  {name}: min {describe(CODE_MIN, expected[CODE_MIN])} at "
              f"{describe(CODE_MIN_TIME, expected[CODE_MIN_TIME])}, max "
              f"{describe(CODE_MAX, expected[CODE_MAX])}, rain {figures.rain:.2f} mm, "
              f"HDD {figures.heating:.3f}, CDD {figures.cooling:.3f}, "
              f"wind values {sum(figures.sectors)}")
        node = nodes.get(key) if nodes is not None else None
        if nodes is not None and node is None:
            problems.append(f"{name}: no node in Database.bin")

        for code in CODES:
            text = answers.get((name, code))
            want = expected[code]
            label = f"{name} {CODE_NAMES[code]} (0x{code:08X})"
            if text is None or text == "?":
                problems.append(f"{label}: no answer from the statistics context")
                continue
            got = None if text == "NA" else (int(text) if code in TIME_CODES else float(text))
            if want is None or got is None:
                ok = want is None and got is None
            elif code in TIME_CODES:
                ok = got == want
            else:
                ok = abs(got - want) <= tolerance(code, want)
            if not ok:
                problems.append(f"{label}: expected {describe(code, want)}, "
                                f"got {describe(code, got)}")
            if node is not None and got is not None:
                # The saved node must hold what the query answers.
                if code in TIME_CODES:
                    stored_ok, stored = node.time(code) == got, node.time(code)
                else:
                    raw = node.raw(code)
                    stored_ok = raw == struct.pack("<f", got)
                    stored = struct.unpack("<f", raw)[0]
                if not stored_ok:
                    problems.append(f"{label}: Database.bin holds {describe(code, stored)}, "
                                    f"the query answers {describe(code, got)}")

        if node is not None and node.sectors != figures.sectors:
            problems.append(f"{name} wind direction sectors N..NNW: expected {figures.sectors}, "
                            f"Database.bin holds {node.sectors}")

    # The years must sum the months' sectors (every month with data is in
    # the tree).
    for year in sorted({k[0] for k in nodes or {} if len(k) == 1}):
        months = [n.sectors for k, n in nodes.items() if len(k) == 2 and k[0] == year]
        total = [sum(column) for column in zip(*months)] if months else [0] * 16
        if nodes[(year,)].sectors != total:
            problems.append(f"{year} wind direction sectors: the year holds "
                            f"{nodes[(year,)].sectors}, its months sum to {total}")

    if problems:
        print(f"\n{len(problems)} difference(s) between the statistics context and the "
              "independent figures:")
        for p in problems:
            print("  " + p)
        return 1
    print("statistics context agrees with the independent figures")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
