#!/usr/bin/env python3
"""A real spreadsheet reads what TarvelloExport writes for it.

TarvelloExport.exe writes the CSV files and the wide file of a small stand-in station under Wine in
each of en_US, de_DE, ru_RU and fi_FI. LibreOffice Calc, headless, opens them as Excel opens a CSV
file with a double-click: with the language and the list separator of the locale's regional
settings, and numbers, dates and times detected. Every UTC and Local cell must be a date-time equal
to the row's time to the millisecond, every Value cell a number equal to the value.

Calc's files are read back as XLSX, which keeps each cell's number whole (its own date-times in an
ODF file are cut to hundredths of a second).

Usage: calc_reads_csv.py --wine WINE-RUN --program TarvelloExport.exe --station-tool
       tarvello-station.exe --work FOLDER
"""
import argparse
import datetime as dt
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile
from zoneinfo import ZoneInfo

ZONE = "Europe/Berlin"
PROJECT = "CC_Calc_R"
ARCHIVE = "Calc"

# The language (a Windows language id, as Calc's CSV filter takes it) and the list separator of each
# locale's regional settings.
LOCALES = {
    "en_US": (1033, ","),
    "de_DE": (1031, ";"),
    "ru_RU": (1049, ";"),
    "fi_FI": (1035, ";"),
}


def utc(text):
    return dt.datetime.strptime(text, "%Y-%m-%d %H:%M:%S.%f").replace(tzinfo=dt.timezone.utc)


# Two tags over 2024, in winter and in summer time, across a new year's night, with milliseconds of
# one, two and three digits; values of every form the files write: decimals, exponents, whole numbers.
TAGS = {
    "T1": [
        ("2024-01-01 00:00:00.000", 12.5),
        ("2024-03-01 06:00:00.250", -273.15),
        ("2024-03-31 00:59:59.999", 0.001),
        ("2024-03-31 01:00:00.005", 1e-05),
        ("2024-07-01 12:30:45.050", 1.23e20),
        ("2024-10-27 00:30:00.100", 1200.0),
        ("2024-12-31 23:59:59.999", 0.30000000000000004),
    ],
    "T2": [
        ("2024-03-01 06:00:00.250", 7.0),
        ("2024-06-15 08:00:00.001", -0.5),
        ("2024-12-31 23:00:00.999", 123456.789),
    ],
}


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(cmd, env=None, timeout=120):
    done = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=timeout)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)}: exit {done.returncode}\n{done.stdout}{done.stderr}")
    return done


def make_station(args, folder):
    run([args.wine, args.station_tool, "create", windows_path(folder + "/station")])
    for tag, values in TAGS.items():
        csv = f"{folder}/{tag}.csv"
        with open(csv, "w") as f:
            for time, value in values:
                f.write(f"{time},{value!r}\n")
        run([args.wine, args.station_tool, "import", windows_path(folder + "/station"), "--project", PROJECT,
             "--archive", ARCHIVE, "--tag", tag, "--comment", "calc", windows_path(csv)])


def export(args, folder, locale):
    env = dict(os.environ, LC_ALL=f"{locale}.UTF-8", LANG=f"{locale}.UTF-8", TZ=ZONE,
               TARVELLO_STATION=os.path.abspath(folder + "/station"))
    out = f"{folder}/{locale}"
    os.makedirs(out)
    common = [args.wine, args.program, "--project", PROJECT, "--tag", ARCHIVE, "--from", "2023-12-31",
              "--to", "2025-01-02"]
    run(common + ["--format", "csv", "--out", windows_path(out)], env)
    run(common + ["--wide", windows_path(out + "/wide.csv")], env)
    return out


def convert(folder, out, locale):
    """Calc's reading of each CSV file of out, as an XLSX file in out/xlsx."""
    language, separator = LOCALES[locale]
    # Separator, text delimiter ("), UTF-8, from line 1, no column formats, the language, quoted fields
    # not forced to text, special numbers (dates and times) detected.
    options = f"CSV:{ord(separator)},34,76,1,,{language},false,true"
    files = sorted(f"{out}/{name}" for name in os.listdir(out) if name.endswith(".csv"))
    profile = "file://" + os.path.abspath(folder + "/calc-profile")
    env = dict(os.environ, HOME=os.path.abspath(folder), SAL_USE_VCLPLUGIN="svp")
    env.pop("DISPLAY", None)
    run(["soffice", f"-env:UserInstallation={profile}", "--headless", "--norestore", "--nolockcheck",
         f"--infilter={options}", "--convert-to", "xlsx", "--outdir", f"{out}/xlsx"] + files, env, 180)
    return {os.path.basename(f): f"{out}/xlsx/" + os.path.basename(f)[:-4] + ".xlsx" for f in files}


NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
BUILTIN_DATE_FORMATS = set(range(14, 23)) | {45, 46, 47}


def read_xlsx(path):
    """The first sheet's rows: each a list of (kind, value), kind 'date', 'number', 'text' or None."""
    with zipfile.ZipFile(path) as z:
        strings = []
        if "xl/sharedStrings.xml" in z.namelist():
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS):
                strings.append("".join(t.text or "" for t in si.iter(f"{{{NS['m']}}}t")))
        styles = ET.fromstring(z.read("xl/styles.xml"))
        codes = {int(f.get("numFmtId")): f.get("formatCode") for f in styles.iter(f"{{{NS['m']}}}numFmt")}
        xfs = [int(x.get("numFmtId", "0")) for x in styles.find("m:cellXfs", NS).findall("m:xf", NS)]

        def is_date(style):
            fmt = xfs[style]
            if fmt in BUILTIN_DATE_FORMATS:
                return True
            code = re.sub(r'"[^"]*"|\\.|\[[^\]]*\]', "", codes.get(fmt, ""))
            return bool(re.search(r"[yYdDhHsS]", code))

        rows = []
        for row in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter(f"{{{NS['m']}}}row"):
            cells = []
            for c in row.findall("m:c", NS):
                column = 0
                for ch in re.match(r"[A-Z]+", c.get("r")).group(0):
                    column = column * 26 + ord(ch) - 64
                while len(cells) < column - 1:
                    cells.append((None, None))
                v = c.find("m:v", NS)
                kind = c.get("t", "n")
                if v is None:
                    cells.append((None, None))
                elif kind == "s":
                    cells.append(("text", strings[int(v.text)]))
                elif kind == "n":
                    number = float(v.text)
                    cells.append(("date" if is_date(int(c.get("s", "0"))) else "number", number))
                else:
                    cells.append(("text", v.text))
            rows.append(cells)
        return rows


EPOCH = dt.datetime(1899, 12, 30)


def serial_ms(time):
    """A wall-clock time as the milliseconds of a spreadsheet's date serial number."""
    return round((time.replace(tzinfo=None) - EPOCH) / dt.timedelta(milliseconds=1))


class Count:
    def __init__(self):
        self.times = self.dates = self.values = self.numbers = 0
        self.faults = []

    def time(self, where, cell, expected):
        self.times += 1
        kind, value = cell
        if kind != "date":
            self.faults.append(f"{where}: {kind} {value!r}, not a date-time")
            return
        got = round(value * 86_400_000)
        if got != serial_ms(expected):
            self.faults.append(f"{where}: {value!r} is {EPOCH + dt.timedelta(milliseconds=got)}, "
                               f"not {expected.replace(tzinfo=None)}")
            return
        self.dates += 1

    def value(self, where, cell, expected):
        self.values += 1
        kind, value = cell
        if kind != "number":
            self.faults.append(f"{where}: {kind} {value!r}, not a number")
            return
        # The files write 15 significant digits, and so does Calc's XLSX file.
        if abs(value - expected) > abs(expected) * 1e-14:
            self.faults.append(f"{where}: {value!r}, not {expected!r}")
            return
        self.numbers += 1


def check(files, count):
    zone = ZoneInfo(ZONE)
    wide = []  # (UTC, tag, value), in the order of the wide file
    for tag, values in TAGS.items():
        name = f"{ARCHIVE}#{tag} - calc.csv"
        rows = read_xlsx(files.pop(name))
        header = [v for _, v in rows[0]]
        if header != ["Row", "UTC", "Local", "Value"]:
            count.faults.append(f"{name}: header {header}")
        if len(rows) != len(values) + 1:
            count.faults.append(f"{name}: {len(rows) - 1} rows, not {len(values)}")
        for i, (time, value) in enumerate(values):
            row = rows[i + 1] if i + 1 < len(rows) else []
            row += [(None, None)] * (4 - len(row))
            t = utc(time)
            count.time(f"{name} row {i + 1} UTC", row[1], t)
            count.time(f"{name} row {i + 1} Local", row[2], t.astimezone(zone))
            count.value(f"{name} row {i + 1} Value", row[3], value)
            wide.append((t, tag, value))
    rows = read_xlsx(files.pop("wide.csv"))
    header = [v for _, v in rows[0]]
    tags = list(TAGS)
    if header != ["UTC", "Local"] + [f"{ARCHIVE}\\{tag} - calc" for tag in tags]:
        count.faults.append(f"wide.csv: header {header}")
    times = sorted({t for t, _, _ in wide})
    if len(rows) != len(times) + 1:
        count.faults.append(f"wide.csv: {len(rows) - 1} rows, not {len(times)}")
    for i, t in enumerate(times):
        row = rows[i + 1] if i + 1 < len(rows) else []
        row += [(None, None)] * (2 + len(tags) - len(row))
        count.time(f"wide.csv row {i + 1} UTC", row[0], t)
        count.time(f"wide.csv row {i + 1} Local", row[1], t.astimezone(zone))
        for k, tag in enumerate(tags):
            here = [v for u, g, v in wide if u == t and g == tag]
            if here:
                count.value(f"wide.csv row {i + 1} {tag}", row[2 + k], here[0])
            elif row[2 + k][0] is not None:
                count.faults.append(f"wide.csv row {i + 1} {tag}: {row[2 + k]}, not empty")
    if files:
        count.faults.append(f"files not expected: {sorted(files)}")


def main():
    parser = argparse.ArgumentParser()
    for name in ("--wine", "--program", "--station-tool", "--work"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    if not shutil.which("soffice"):
        raise SystemExit("soffice is missing: bash scripts/setup.sh installs libreoffice-calc-nogui")
    folder = args.work
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    make_station(args, folder)
    failed = False
    for locale in LOCALES:
        out = export(args, folder, locale)
        count = Count()
        check(convert(folder, out, locale), count)
        print(f"{locale}: {count.dates} of {count.times} UTC and Local cells read as date-times, "
              f"{count.numbers} of {count.values} Value cells as numbers")
        for fault in count.faults:
            print(f"  {fault}")
        failed = failed or bool(count.faults) or count.times == 0 or count.values == 0
    shutil.rmtree(folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
