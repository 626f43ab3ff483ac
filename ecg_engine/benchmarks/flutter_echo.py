#!/usr/bin/python3
"""The flutter test's echo on every sinus record of the 12-lead development halves.

Usage:
  flutter_echo.py ECHO_PROBE [--ptbxl ARCHIVE] [--ludb ARCHIVE] [--work DIR]
                  [--args "0 0 1 0 1 0"] [--jobs N] [--json] [--check]

ECHO_PROBE is ecg_echo_probe: Zorvik31's analysis of one record followed by what its flutter
test took of the wave before each QRS and its echo one atrial cycle earlier (half, a third or a
quarter of the interval), each condition with its limit. The records labelled sinus rhythm
(PTB-XL: SR, SBRAD, STACH, SARRH; LUDB: a sinus rhythm) are run one by one in folders of
their own, and each is printed with its margin to every condition: how far its measure lies on
the holding side of the limit (negative where the condition fails). Where no echo was measured
(no steady interval, too slow, or at 3:1 and 4:1 no atrial cycle before the wave clear of the
T) the record says so.

A sinus record must stay clear of flutter: with --check the exit code is 1 when one states
flutter or fibrillation, or when all conditions but one hold. Standard library only.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ptbxl  # noqa: E402  (the PTB-XL half and its sinus codes)
import twelve_lead  # noqa: E402  (the LUDB half and the verdict's lines)

# A record is near flutter when no more than this many conditions fail.
NEAR = 1


def sinus_records(archive, folder, is_sinus, short):
    """(name, record path) of the sinus records of a development half, unpacked into folder."""
    with tarfile.open(archive) as tar:
        tar.extractall(folder)
    for root, _, files in os.walk(folder):
        if "references.json" in files and os.path.isdir(os.path.join(root, "ekg")):
            with open(os.path.join(root, "references.json")) as f:
                refs = json.load(f)
            return [(short(r["file"]), os.path.join(root, "ekg", r["file"]))
                    for r in refs["records"] if is_sinus(r)]
    raise SystemExit("no references.json with an ekg folder in %s" % archive)


def run_probe(probe, work, name, record, args):
    """The probe's report on one record, run in a folder of its own; None when it failed."""
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, os.path.basename(record))
    shutil.copyfile(record, path)
    proc = subprocess.run([probe, path] + args.split(), stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=120)
    shutil.rmtree(folder, ignore_errors=True)
    lines = [line for line in proc.stdout.splitlines() if line.startswith("{")]
    if proc.returncode != 0 or not lines:
        return None
    return json.loads(lines[-1])


def margin(c):
    return c["limit"] - c["value"] if c["at_most"] else c["value"] - c["limit"]


def judge(report):
    """The failing conditions of a report and whether it is near flutter or states it."""
    if report is None:
        return {"failed": None, "near": True, "states": "no result"}
    failed = [c["name"] for c in report["conditions"] if margin(c) < 0]
    states = [what for what, key in (("flutter", "flutter"), ("fibrillation", "fibrillation"))
              if report[key]]
    return {"failed": failed, "near": len(failed) <= NEAR or bool(states),
            "states": ", ".join(states)}


def line(name, report, verdict):
    if report is None:
        return "%-10s no result" % name
    head = "%-10s HR %3d " % (name, report["heart_rate"])
    if report["divisor"] == 0:
        text = head + "echo not measured"
    else:
        m = report["measures"]
        cells = ["%s %+d" % (c["name"], margin(c)) for c in report["conditions"]]
        text = head + ("%d:1, %d cycle%s: size %d uV, echo %d %%, noise %d %%, apart %d, "
                       "alike %d, course %d, rest %d; margins: %s; %d failing") % (
            report["divisor"], report["cycles"], "" if report["cycles"] == 1 else "s",
            m["size"], m["echo"], m["noise"], m["apart"], m["alike"], m["course"], m["rest"],
            ", ".join(cells), len(verdict["failed"]))
    if verdict["states"]:
        text += "; STATES " + verdict["states"]
    return text


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("probe")
    parser.add_argument("--ptbxl", default=ptbxl.DEFAULT_ARCHIVE)
    parser.add_argument("--ludb", default=twelve_lead.DEFAULT_ARCHIVE)
    parser.add_argument("--work")
    parser.add_argument("--args", default="0 0 1 0 1 0")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--json", action="store_true")
    parser.add_argument("--check", action="store_true")
    o = parser.parse_args(argv[1:])
    probe = os.path.abspath(o.probe)
    work = o.work or tempfile.mkdtemp(prefix="flutter-echo-")
    try:
        halves = [
            ("PTB-XL", sinus_records(
                o.ptbxl, os.path.join(work, "ptbxl"),
                lambda r: any(c in r["scp_codes"] for c in ptbxl.SINUS_CODES), ptbxl.short)),
            ("LUDB", sinus_records(o.ludb, os.path.join(work, "ludb"),
                                   lambda r: r["flags"]["sinus"], twelve_lead.short)),
        ]
        run_dir = os.path.join(work, "run")
        report = {"halves": {}, "known": [], "broken": []}
        with concurrent.futures.ThreadPoolExecutor(max_workers=o.jobs) as pool:
            for half, records in halves:
                results = list(pool.map(
                    lambda rec: run_probe(probe, os.path.join(run_dir, half), rec[0], rec[1],
                                          o.args), records))
                rows = []
                for (name, _), r in zip(records, results):
                    v = judge(r)
                    rows.append({"record": name, "report": r, "verdict": v})
                    if v["near"]:
                        report["broken"].append("%s %s: %s" % (
                            half, name, v["states"] or
                            "within one condition of flutter (failing: %s)" %
                            (", ".join(v["failed"]) or "none")))
                report["halves"][half] = rows
        if o.json:
            json.dump(report, sys.stdout, indent=1)
        else:
            out = sys.stdout
            for half, rows in report["halves"].items():
                measured = [r for r in rows if r["report"] and r["report"]["divisor"]]
                out.write("%s: %d sinus records, the echo measured on %d\n" % (
                    half, len(rows), len(measured)))
                for r in rows:
                    out.write("  " + line(r["record"], r["report"], r["verdict"]) + "\n")
                fewest = sorted(measured, key=lambda r: len(r["verdict"]["failed"]))[:5]
                out.write("  closest to flutter: %s\n" % ("; ".join(
                    "%s (%s failing)" % (r["record"], ", ".join(r["verdict"]["failed"]))
                    for r in fewest) or "none measured"))
            twelve_lead.print_verdict(report, out)
        return 1 if o.check and report["broken"] else 0
    finally:
        if not o.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
