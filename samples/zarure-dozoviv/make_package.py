#!/usr/bin/env python3
"""Regenerates the sample package "Zarure Dozoviv.zip": a user program for the
authoring application with its install.inf, ready to be embedded in an
installer with `odzip make-installer`.

Usage: make_package.py [OUTPUT.zip]   (default: Zarure Dozoviv.zip beside this script)

The package is byte-for-byte reproducible: fixed time stamps, fixed order.
Every name carries the UTF-8 flag (bit 11), because the installer reads names
without that flag as UTF-16LE. The empty user-data list is stored, hidden.
"""
import os
import sys
import zipfile

BASE = "Zarure Dozoviv"
STAMP = (2024, 3, 14, 9, 30, 0)

INSTALL_INF = (
    "[UserProgram]\r\n"
    "Language=EN\r\n"
    "Version=1.2.0\r\n"
    f"PathName=%USERPROGRAMS%\\Apps\\{BASE}.psn\r\n"
    "\r\n"
    "[Media]\r\n"
    "Disks=1\r\n"
    "Files=6\r\n"
)

PSN = f"""<?xml version="1.0" encoding="utf-8"?>
<userProgram name="{BASE}" version="1.2.0">
  <page id="home" title="Start">
    <button row="0" col="0" label="Yes" speak="Yes" />
    <button row="0" col="1" label="No" speak="No" />
    <button row="1" col="0" label="More" goto="more" />
    <button row="1" col="1" label="Stop" speak="Please stop" />
  </page>
  <page id="more" title="More">
    <button row="0" col="0" label="Drink" speak="I would like something to drink" />
    <button row="0" col="1" label="Food" speak="I am hungry" />
    <button row="1" col="0" label="Back" goto="home" />
  </page>
</userProgram>
"""

PSNL = f"""<?xml version="1.0" encoding="utf-8"?>
<layout program="{BASE}" grid="2x2" symbolSize="large" scanning="row-column" />
"""

PSXML = f"""<?xml version="1.0" encoding="utf-8"?>
<userProgramData program="{BASE}">
  <vocabulary words="Yes No More Stop Drink Food Back" />
</userProgramData>
"""

PUD = f"""<?xml version="1.0" encoding="utf-8"?>
<userData program="{BASE}">
  <history />
  <preferences voice="default" rate="1.0" />
</userData>
"""

HIDDEN = 0x02


class Utf8ZipInfo(zipfile.ZipInfo):
    """Marks every name as UTF-8; zipfile itself flags only non-ASCII names."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("utf-8"), self.flag_bits | 0x800


def entry(name, data, compress, attributes=0x20):
    info = Utf8ZipInfo(name, STAMP)
    info.compress_type = zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED
    info.create_system = 0  # MS-DOS attributes
    info.external_attr = attributes
    return info, data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, f"{BASE}.zip")
    entries = [
        entry("install.inf", INSTALL_INF.encode("utf-8"), True),
        entry(f"{BASE}.psn", PSN.encode("utf-8"), True),
        entry(f"{BASE}.psnl", PSNL.encode("utf-8"), True),
        entry(f"{BASE}.psxml", PSXML.encode("utf-8"), True),
        entry(f"{BASE}.pud", PUD.encode("utf-8"), True),
        entry(f"{BASE}.pudl", b"", False, 0x20 | HIDDEN),
    ]
    with zipfile.ZipFile(out, "w") as z:
        for info, data in entries:
            z.writestr(info, data)
    print(out)


if __name__ == "__main__":
    main()
