#!/usr/bin/env python3
"""Python's plistlib as an independent reference for the property-list codec tests.

  plistlib_tool.py make DIR     writes DIR/<case>.xml.plist, DIR/<case>.binary.plist and
                                DIR/<case>.expected (the committed fixtures)
  plistlib_tool.py describe F.. prints the description of the property list in each file F,
                                one line each

A description spells every value with its kind, so two of them are equal exactly when the
values are: b:1 / b:0, i:<decimal>, r:<IEEE bits in hex> (r:nan for any NaN),
s:<UTF-8 bytes in hex>, x:<bytes in hex>, d:<seconds since 2001 with three decimals>,
u:<decimal>, [a,b], {key=value,...} with keys in byte order.
"""
import datetime
import plistlib
import struct
import sys
from pathlib import Path

ORIGIN = datetime.datetime(2001, 1, 1)


def describe(value):
    if isinstance(value, bool):
        return "b:1" if value else "b:0"
    if isinstance(value, int):
        return "i:%d" % value
    if isinstance(value, float):
        return "r:nan" if value != value else "r:" + struct.pack(">d", value).hex()
    if isinstance(value, str):
        return "s:" + value.encode("utf-8").hex()
    if isinstance(value, bytes):
        return "x:" + value.hex()
    if isinstance(value, datetime.datetime):
        return "d:%.3f" % (value - ORIGIN).total_seconds()
    if isinstance(value, plistlib.UID):
        return "u:%d" % value.data
    if isinstance(value, list):
        return "[" + ",".join(describe(item) for item in value) + "]"
    if isinstance(value, dict):
        keys = sorted(value, key=lambda k: k.encode("utf-8"))
        return "{" + ",".join(describe(k) + "=" + describe(value[k]) for k in keys) + "}"
    raise TypeError(type(value))


def app(i):
    meta = plistlib.dumps({"itemId": 1000 + i, "softwareVersionExternalIdentifier": 8000 + i}, fmt=plistlib.FMT_BINARY)
    return {
        "CFBundleIdentifier": "com.example.app%d" % i,
        "CFBundleDisplayName": "Приложение %d" % i,
        "CFBundleName": "App%d" % i,
        "CFBundleShortVersionString": "1.%d" % (i % 7),
        "CFBundleVersion": "%d" % (i % 5),
        "iTunesMetadata": meta,
    }


CASES = {
    "scalars": {"yes": True, "no": False, "empty": "", "space": "  ", "markup": "a<b>&c", "lines": "one\ntwo\tthree"},
    "numbers": {
        "ints": [0, 1, 255, 256, 65535, 65536, 2**31, 2**32, 2**63 - 1, 2**63, 2**64 - 1, -1, -255, -2**63],
        "reals": [0.5, -0.0, 0.1, 1e300, 5e-324, 3.141592653589793, float("inf"), float("-inf"), float("nan")],
    },
    "text": {"ascii": "plain", "cyrillic": "Заметки", "emoji": "ok 👍🏽", "ключ": "значение", "mixed": "é\u00a0ü"},
    "dates": [datetime.datetime(2001, 1, 1), datetime.datetime(1970, 1, 1), datetime.datetime(2024, 2, 29, 12, 34, 56),
              datetime.datetime(1900, 12, 31, 23, 59, 59), datetime.datetime(2100, 1, 1, 0, 0, 1)],
    "data": {"empty": b"", "all": bytes(range(256)), "long": bytes(i * 7 % 256 for i in range(1000))},
    "nested": {"a": [[], {}, [[[1]]], {"b": {"c": [True, "x"]}}], "shared": ["same", "same", 5, 5, {"k": "same"}]},
    "apps": [app(i) for i in range(50)],
}

BINARY_ONLY = {
    "uids": {"$top": {"root": plistlib.UID(1)}, "refs": [plistlib.UID(0), plistlib.UID(255), plistlib.UID(65536), plistlib.UID(2**32)]},
}


def make(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for name, value in {**CASES, **BINARY_ONLY}.items():
        top = value if isinstance(value, dict) else {"value": value}
        if name not in BINARY_ONLY:
            (folder / (name + ".xml.plist")).write_bytes(plistlib.dumps(top, fmt=plistlib.FMT_XML))
        (folder / (name + ".binary.plist")).write_bytes(plistlib.dumps(top, fmt=plistlib.FMT_BINARY))
        (folder / (name + ".expected")).write_text(describe(top) + "\n")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "describe":
        for name in sys.argv[2:]:
            with open(name, "rb") as f:
                print(describe(plistlib.load(f)))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
