#!/usr/bin/python3
"""Wave boundaries, intervals and statements of Zorvik31 on real 12-lead records whose every wave
cardiologists marked lead by lead.

Usage:
  twelve_lead.py ZORVIK31 [CORPUS] [--work DIR] [--args "0 0 1 0 1 0"] [--json] [--check]
                 [--jobs N]

CORPUS is a folder with `ekg/*.ekg` and `references.json` as the 12-lead development set
unpacks (default: the set beside the project, unpacked into the work folder). Each record is run
in a work folder; the ".ksi" gives the record's measurements, each beat's global QRS onset and
offset and the statements, the run's QRS recognition log each lead's QRS onset and offset.

What is scored, engine minus cardiologists:
- per lead, the QRS onset and offset of the same beat in the same lead;
- per record, the QRS, PR and QT by the engine's own rule against the same rule on the
  cardiologists' marks: a beat's QRS runs from the 6th smallest lead onset to the 5th largest
  lead offset; its PR is the middle value over the leads of that onset minus the lead's P onset,
  its QT the middle value over the leads of the lead's T end minus that onset; the record's
  value is the middle value over its beats (the engine's middle-value rule throughout);
- the heart rate of the unpaced sinus records against the mean interval of the marked beats, and
  that of every record, paced ones included (under fibrillation the rate of the engine's beats
  over the stretch the marks cover, the first and last beats of a record being unmarked);
- no engine beat that matches no marked beat inside a T wave marked in any lead;
- by statement: complete RBBB, infarction, first-degree AV block, premature beats, severe
  rhythm statements and atrial fibrillation against the records' diagnoses.
With --check the bounds of the development set are applied and the exit code is 1 when one
is broken. Standard library only.
"""

import concurrent.futures
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import real_windows  # noqa: E402  (result file reader and the severe-statement rule)

DEFAULT_ARCHIVE = os.path.join(HERE, "..", "tests", "data", "ludb", "ludb-dev.tar.xz")
LEADS = ["I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"]
MS = 2  # one sample at 500 samples/s
MATCH = 40  # a detected beat's QRS middle lies this close to the marked beat's (samples)

# Bounds of the development set: per-lead mean boundary error (ms); mean and SD of the record
# intervals (ms, IEC 60601-2-25 for QRS and PR); QT's outliers; statements.
LEAD_MEAN = 6.0
INTERVAL_BOUNDS = {"QRS": (10.0, 10.0), "PR": (10.0, 10.0), "QT": (25.0, 30.0)}
QT_OUTLIER, QT_OUTLIERS = 60, 1
HR_BOUND = 5.0

# Records the engine still reads against their diagnoses, by statement fault, with why. The
# statement bounds hold for every other record; a fault listed here that no longer shows breaks
# the check too, so that the list stays as the engine reads.
KNOWN_FAULTS = {
    ("complete RBBB missed", "023"):
        "V1's first r is a fifth of its R' and the dip between them stays above the baseline: "
        "by the typing rule (a notch counts where the smaller peak exceeds a quarter of the "
        "larger) V1 is an R, which the bundle branch rule does not take",
    ("infarction", "063"):
        "posterior MI: V1's R lasts 36 ms, above the rule's 30 ms, on a vertical heart",
    ("infarction", "121"):
        "anteroseptal and anterior MI: on the moving mean of one mains period that the turning "
        "points are taken on, V3's r rises 32 uV from its q, below the 39 uV a wave must rise, "
        "so V1 to V4 read QS (left ventricular hypertrophy); the lead was scaled to span 1000 uV, "
        "so the r's true size is unknown",
    ("infarction", "125"):
        "anteroseptal MI: V3's r stands 10 uV above the baseline after the lead's scaling to "
        "span 1000 uV, too small to count, so V3 reads QS beside V1 and V2's QR (incomplete "
        "RBBB with left anterior hemiblock)",
    ("first-degree AV block missed", "015"):
        "the cardiologists' own marks give PR 190 ms by the rule, below 200",
    ("first-degree AV block missed", "061"):
        "the cardiologists' own marks give PR 182 ms by the rule, below 200",
    ("first-degree AV block missed", "077"):
        "PR 202 to 214 ms (the marks 204): 7 of 12 beats reach the rule's 205 ms, which it "
        "wants in 70 % of them",
    ("first-degree AV block missed", "131"):
        "the cardiologists' own marks give PR 198 ms by the rule, below 200",
    ("first-degree AV block falsely", "023"):
        "the cardiologists' own marks give PR 208 ms by the rule, the engine 214; not labelled",
    ("first-degree AV block falsely", "039"):
        "left atrial enlargement: a broad P wave whose slow start the cardiologists mark 50 ms "
        "earlier in II than in the other leads; the engine's PR 224 ms, the marks' 196",
    ("first-degree AV block falsely", "043"):
        "left atrial enlargement: the P onset found unsteadily from beat to beat (PR 184 to "
        "240 ms), the middle 230 ms against the marks' 202",
}
# How many records of each statement fault the bounds allow besides the known ones.
FAULTS_ALLOWED = {"complete RBBB missed": 0, "infarction": 1, "first-degree AV block missed": 1,
                  "first-degree AV block falsely": 1, "premature beats": 1,
                  "severe rhythm statement": 0, "atrial fibrillation missed": 0}

INFARCTION = ("possible Anteroseptal MI", "Anteroseptal MI", "Anterior MI", "High lateral MI",
              "Lateral MI", "Anterolateral MI", "Inferior MI", "Posterior MI",
              "Anterior extensive MI")
COMPLETE_RBBB = ("CRBBB(Complete Right Bundle Branch Block)", "Bifascicular block (RBBB + LPFB)",
                 "Bifascicular block (RBBB + LAFB)")


def pick(values, shift):
    """The engine's pick from a work list: with fewer than 3 values the first one; otherwise,
    sorted descending, the value at 1-based position ceil(n/2) + shift."""
    if not values:
        return 0
    if len(values) < 3:
        return values[0]
    v = sorted(values, reverse=True)
    n = len(v)
    pos = (n // 2 if n % 2 == 0 else (n + 1) // 2) + shift
    return v[min(max(pos, 1), n) - 1]


def middle(values):
    """The engine's middle-value rule (the (n div 2)-th smallest of three or more)."""
    return pick(values, +1)


def read_lead_boundaries(log_path):
    """Per lead, the list of (onset, offset) of each beat from the QRS recognition log."""
    with open(log_path, encoding="latin-1") as f:
        text = f.read()

    def section(title):
        part = text.split(title, 1)[1]
        rows = []
        for line in part.splitlines()[4:]:
            m = re.match(r"\s*\d+ \|(.*)", line)
            if not m:
                break
            rows.append([int(x) for x in m.group(1).split()])
        return rows

    on = section("[QRS Complex Onset position]")
    off = section("[QRS Complex Offset position]")
    return [[(on[b][l], off[b][l]) for b in range(len(on))] for l in range(len(LEADS))]


def read_measurements(ksi_path):
    """HR, PR, QRS, QT, QTc, P, R and T axis of a result file."""
    with open(ksi_path, "rb") as f:
        f.seek(real_windows.INFO_BLOCK + 3000)
        raw = f.read(16)
    return [int.from_bytes(raw[2 * i:2 * i + 2], "big", signed=True) for i in range(8)]


def run_record(program, work, name, args):
    """Runs the engine on one record in the work folder; what it read."""
    subprocess.run([program, name] + args.split(), cwd=work, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    base = os.path.join(work, os.path.splitext(name)[0])
    beats, texts = real_windows.read_result(base + ".ksi")
    leads = read_lead_boundaries(os.path.join(base, "Debug_Ecg_Event_Qrs.log"))
    values = read_measurements(base + ".ksi")
    shutil.rmtree(base, ignore_errors=True)
    return {"beats": beats, "statements": texts, "leads": leads, "values": values}


def match_beats(ref_beats, eng_beats):
    """Pairs (reference beat index, engine beat index) by their QRS middles, each used once."""
    pairs, used = [], set()
    for i, rb in enumerate(ref_beats):
        if rb.get("qrs_on") is None or rb.get("qrs_off") is None:
            continue
        mid = (rb["qrs_on"] + rb["qrs_off"]) / 2
        best = None
        for j, (on, off) in enumerate(eng_beats):
            d = abs((on + off) / 2 - mid)
            if j not in used and d <= MATCH and (best is None or d < best[0]):
                best = (d, j)
        if best:
            used.add(best[1])
            pairs.append((i, best[1]))
    return pairs


def rule_beat(rb):
    """A marked beat's QRS onset, offset, PR and QT by the engine's rule; None where a part is
    not marked."""
    leads = [rb["leads"].get(name) for name in LEADS]
    ons = [lv["qrs"][0] for lv in leads if lv and lv.get("qrs") and lv["qrs"][0] is not None]
    offs = [lv["qrs"][1] for lv in leads if lv and lv.get("qrs") and lv["qrs"][1] is not None]
    if not ons or not offs:
        return None
    on, off = pick(ons, +1), pick(offs, -1)
    prs = [(on - lv["p"][0]) * MS for lv in leads
           if lv and lv.get("p") and lv["p"][0] is not None and lv["p"][0] < on]
    qts = [(lv["t"][1] - on) * MS for lv in leads
           if lv and lv.get("t") and lv["t"][1] is not None]
    return {"qrs": (off - on) * MS, "pr": middle(prs) if prs else None,
            "qt": middle(qts) if qts else None, "on": on}


def score_record(ref, out):
    """Per-lead boundary errors, record intervals of both sides and statement findings."""
    pairs = match_beats(ref["beats"], out["beats"])
    lead_err = {name: {"on": [], "off": []} for name in LEADS}
    for i, j in pairs:
        for l, name in enumerate(LEADS):
            lv = ref["beats"][i]["leads"].get(name)
            if not lv or not lv.get("qrs") or j >= len(out["leads"][l]):
                continue
            eon, eoff = out["leads"][l][j]
            if lv["qrs"][0] is not None:
                lead_err[name]["on"].append((eon - lv["qrs"][0]) * MS)
            if lv["qrs"][1] is not None:
                lead_err[name]["off"].append((eoff - lv["qrs"][1]) * MS)
    rules = [r for r in (rule_beat(ref["beats"][i]) for i, _ in pairs) if r]
    cardio = {
        "QRS": middle([r["qrs"] for r in rules]) if rules else None,
        "PR": middle([r["pr"] for r in rules if r["pr"]]) if any(r["pr"] for r in rules) else None,
        "QT": middle([r["qt"] for r in rules if r["qt"]]) if any(r["qt"] for r in rules) else None,
    }
    v = out["values"]
    engine = {"HR": v[0], "PR": v[1], "QRS": v[2], "QT": v[3]}
    ons = [b["qrs_on"] for b in ref["beats"] if b.get("qrs_on") is not None]
    rr = [(b - a) * MS for a, b in zip(ons, ons[1:])]
    ref_hr = 60000.0 / (sum(rr) / len(rr)) if rr else None
    # The engine's beats from the one matched to the first marked beat to the one matched to the
    # last: the rate they give over the stretch the marks cover.
    matched = sorted(j for _, j in pairs)
    stretch_hr = None
    if len(matched) >= 2 and matched[-1] > matched[0]:
        first, last = out["beats"][matched[0]][0], out["beats"][matched[-1]][0]
        stretch_hr = 60000.0 / ((last - first) * MS / (matched[-1] - matched[0]))
    return {"lead_err": lead_err, "cardio": cardio, "engine": engine, "ref_hr": ref_hr,
            "stretch_hr": stretch_hr, "in_t": beats_in_t_waves(ref, out["beats"], pairs),
            "matched": len(pairs), "marked": len(ref["beats"]), "detected": len(out["beats"])}


def beats_in_t_waves(ref, eng_beats, pairs):
    """The engine's beats that match no marked beat and whose QRS middle lies in a T wave that
    the cardiologists marked in any lead: (onset, offset, leads marking that T)."""
    t_waves = [(lead, w[1], w[3]) for lead, waves in ref["waves"].items() for w in waves
               if w[0] == "t" and w[1] is not None and w[3] is not None]
    used = {j for _, j in pairs}
    found = []
    for j, (on, off) in enumerate(eng_beats):
        mid = (on + off) / 2
        leads = sorted({lead for lead, a, b in t_waves if a <= mid <= b})
        if j not in used and leads:
            found.append((on, off, leads))
    return found


def statement_findings(ref, texts):
    """Which of the judged statements a record states, and whether the diagnoses call for them."""
    f = ref["flags"]
    premature = [t for t in texts if t.startswith(("PAC", "PJC", "PVC", "short run of P"))]
    return {
        "crbbb": any(t in COMPLETE_RBBB for t in texts),
        "mi": [t for t in texts if t in INFARCTION],
        "avb1": "AV Block I" in texts,
        "premature": premature,
        "severe": real_windows.severe(texts),
        "af": "Atrial Fibrillation" in texts,
        "no_mi_label": not (f["ischemia_any"] or f["scar"] or f["stemi"]),
        "no_ectopy_label": not ref["categories"]["extrasystoles"],
    }


def mean_sd(values):
    if not values:
        return float("nan"), float("nan")
    m = sum(values) / len(values)
    sd = math.sqrt(sum((x - m) ** 2 for x in values) / (len(values) - 1)) if len(values) > 1 else 0
    return m, sd


def short(name):
    return name.replace("ludb_", "").replace(".ekg", "")


def evaluate(refs, results):
    """The whole table as data: per lead, per interval, by statement; and the broken bounds."""
    report = {"leads": {}, "intervals": {}, "statements": {}, "hr": {}, "broken": []}
    broken = report["broken"]
    records = list(zip(refs["records"], results))
    for name in LEADS:
        on = [e for ref, r in records for e in r["score"]["lead_err"][name]["on"]]
        off = [e for ref, r in records for e in r["score"]["lead_err"][name]["off"]]
        (mon, son), (moff, soff) = mean_sd(on), mean_sd(off)
        report["leads"][name] = {"onset": [mon, son, len(on)], "offset": [moff, soff, len(off)]}
        for what, m in (("onset", mon), ("offset", moff)):
            if not abs(m) <= LEAD_MEAN:
                broken.append("QRS %s in %s: mean %+.1f ms" % (what, name, m))
    for key, (bm, bsd) in INTERVAL_BOUNDS.items():
        diffs = []
        for ref, r in records:
            s = r["score"]
            if s["cardio"][key] is not None and s["engine"][key]:
                diffs.append((short(ref["file"]), s["engine"][key] - s["cardio"][key]))
        m, sd = mean_sd([d for _, d in diffs])
        worst = sorted(diffs, key=lambda x: -abs(x[1]))[:4]
        report["intervals"][key] = {"mean": m, "sd": sd, "n": len(diffs), "worst": worst}
        if not (abs(m) <= bm and sd <= bsd):
            broken.append("%s: %+.1f +- %.1f ms (bounds %g / %g)" % (key, m, sd, bm, bsd))
        if key == "QT":
            far = [n for n, d in diffs if abs(d) > QT_OUTLIER]
            report["intervals"][key]["beyond_60"] = far
            if len(far) > QT_OUTLIERS:
                broken.append("QT beyond %d ms on %s" % (QT_OUTLIER, ", ".join(far)))
    st = report["statements"]

    def listed(pred):
        return [short(ref["file"]) for ref, r in records if pred(ref, r["findings"])]
    st["crbbb labelled"] = listed(lambda ref, f: ref["flags"]["complete_rbbb"])
    st["crbbb found"] = listed(lambda ref, f: ref["flags"]["complete_rbbb"] and f["crbbb"])
    st["crbbb false"] = listed(lambda ref, f: not ref["flags"]["complete_rbbb"] and f["crbbb"])
    st["mi unlabelled unpaced"] = listed(
        lambda ref, f: f["mi"] and f["no_mi_label"] and not ref["flags"]["paced"])
    st["avb1 labelled"] = listed(lambda ref, f: ref["flags"]["avb1"])
    st["avb1 found"] = listed(lambda ref, f: ref["flags"]["avb1"] and f["avb1"])
    st["avb1 false"] = listed(lambda ref, f: not ref["flags"]["avb1"] and f["avb1"])
    st["mi labelled"] = listed(lambda ref, f: not f["no_mi_label"] and not ref["flags"]["paced"])
    st["mi found"] = listed(lambda ref, f: f["mi"] and not f["no_mi_label"] and not ref["flags"]["paced"])
    st["premature unlabelled"] = listed(
        lambda ref, f: f["premature"] and f["no_ectopy_label"] and not ref["flags"]["paced"])
    st["severe on sinus"] = listed(
        lambda ref, f: ref["flags"]["sinus"] and not ref["flags"]["paced"] and f["severe"])
    st["af labelled"] = listed(lambda ref, f: ref["flags"]["af"] and not ref["flags"]["paced"])
    st["af found"] = listed(lambda ref, f: ref["flags"]["af"] and not ref["flags"]["paced"] and f["af"])
    st["af false"] = listed(lambda ref, f: not ref["flags"]["af"] and f["af"])
    faults = {
        "complete RBBB missed": sorted(set(st["crbbb labelled"]) - set(st["crbbb found"])),
        "infarction": st["mi unlabelled unpaced"],
        "first-degree AV block missed": sorted(set(st["avb1 labelled"]) - set(st["avb1 found"])),
        "first-degree AV block falsely": st["avb1 false"],
        "premature beats": st["premature unlabelled"],
        "severe rhythm statement": st["severe on sinus"],
        "atrial fibrillation missed": sorted(set(st["af labelled"]) - set(st["af found"])),
    }
    report["known"] = [(kind, rec, KNOWN_FAULTS[(kind, rec)])
                       for kind, recs in faults.items() for rec in recs
                       if (kind, rec) in KNOWN_FAULTS]
    for kind, recs in faults.items():
        others = [rec for rec in recs if (kind, rec) not in KNOWN_FAULTS]
        if len(others) > FAULTS_ALLOWED[kind]:
            broken.append("%s on %s" % (kind, ", ".join(others)))
    for kind, rec in KNOWN_FAULTS:
        if rec not in faults[kind]:
            broken.append("%s on %s no longer: take it off the known faults" % (kind, rec))
    hr = [(short(ref["file"]), r["score"]["engine"]["HR"] - r["score"]["ref_hr"])
          for ref, r in records
          if ref["flags"]["sinus"] and not ref["flags"]["paced"] and r["score"]["ref_hr"]]
    m, sd = mean_sd([d for _, d in hr])
    far = [(n, round(d, 1)) for n, d in hr if abs(d) > HR_BOUND]
    report["hr"] = {"mean": m, "sd": sd, "n": len(hr), "beyond": far}
    if far:
        broken.append("heart rate beyond %g bpm on %s" % (HR_BOUND, far))
    # Every record, paced ones included: the rate the engine writes against the marks' mean RR.
    # The marks leave out the first and last beats of each record, so under fibrillation, whose
    # intervals differ from beat to beat, the marked ones give no mean for the whole record:
    # there the engine's beats are judged over the stretch the marks cover.
    every = []
    for ref, r in records:
        s = r["score"]
        if s["ref_hr"] is None:
            continue
        over_stretch = ref["flags"]["af"]
        rate = s["stretch_hr"] if over_stretch else s["engine"]["HR"]
        diff = (rate - s["ref_hr"]) if rate is not None else float("nan")
        every.append((short(ref["file"]), diff, over_stretch, s["engine"]["HR"], s["ref_hr"]))
    m, sd = mean_sd([d for _, d, _, _, _ in every])
    far = [(n, round(d, 1)) for n, d, _, _, _ in every if not abs(d) <= HR_BOUND]
    report["hr_every"] = {"mean": m, "sd": sd, "n": len(every), "beyond": far,
                          "fibrillation": [(n, hr, round(ref, 1), round(d, 1))
                                           for n, d, af, hr, ref in every if af]}
    if far:
        broken.append("heart rate of a record beyond %g bpm of the marks on %s" % (HR_BOUND, far))
    in_t = [(short(ref["file"]), r["score"]["in_t"]) for ref, r in records if r["score"]["in_t"]]
    report["in_t"] = in_t
    if in_t:
        broken.append("engine beats inside a marked T wave: %s" % in_t)
    return report


def print_table(report, results, refs, out=sys.stdout):
    w = out.write
    w("QRS boundaries per lead, engine minus cardiologists (ms): mean +- SD (beats)\n")
    w("lead   onset                 offset\n")
    for name in LEADS:
        r = report["leads"][name]
        w("%-5s %+6.1f +- %5.1f (%4d)  %+6.1f +- %5.1f (%4d)\n" % (
            name, r["onset"][0], r["onset"][1], r["onset"][2], r["offset"][0], r["offset"][1],
            r["offset"][2]))
    w("Record intervals by the engine's rule, engine minus the same rule on the marks (ms)\n")
    for key, r in report["intervals"].items():
        w("%-4s %+6.1f +- %5.1f (%3d records) largest: %s%s\n" % (
            key, r["mean"], r["sd"], r["n"],
            ", ".join("%s %+d" % (n, d) for n, d in r["worst"]),
            ("; beyond 60 ms: " + (", ".join(r["beyond_60"]) or "none")) if key == "QT" else ""))
    h = report["hr"]
    w("heart rate, unpaced sinus: %+.1f +- %.1f bpm (%d records); beyond 5: %s\n" % (
        h["mean"], h["sd"], h["n"], h["beyond"] or "none"))
    h = report["hr_every"]
    w("heart rate, every record (fibrillation over the marked stretch): %+.1f +- %.1f bpm (%d "
      "records); beyond 5: %s\n" % (h["mean"], h["sd"], h["n"], h["beyond"] or "none"))
    w("  fibrillation: the rate written / the marks' (the engine's beats over the marked stretch "
      "minus the marks'): %s\n" % (
          ", ".join("%s %d / %.1f (%+.1f)" % f for f in h["fibrillation"]) or "none"))
    w("engine beats inside a marked T wave: %s\n" % (report["in_t"] or "none"))
    w("Statements\n")
    st = report["statements"]
    w("complete RBBB: %d of %d labelled (%s); falsely on %s\n" % (
        len(st["crbbb found"]), len(st["crbbb labelled"]), ", ".join(st["crbbb labelled"]),
        ", ".join(st["crbbb false"]) or "none"))
    w("infarction on unpaced records without ischaemia, scar or STEMI label: %s\n" % (
        ", ".join(st["mi unlabelled unpaced"]) or "none"))
    w("first-degree AV block: %d of %d labelled (%s); falsely on %s\n" % (
        len(st["avb1 found"]), len(st["avb1 labelled"]), ", ".join(st["avb1 labelled"]),
        ", ".join(st["avb1 false"]) or "none"))
    w("infarction on records with an ischaemia, scar or STEMI label: %d of %d (%s)\n" % (
        len(st["mi found"]), len(st["mi labelled"]), ", ".join(st["mi found"]) or "none"))
    w("premature beats on unpaced records without an extrasystole label: %s\n" % (
        ", ".join(st["premature unlabelled"]) or "none"))
    w("severe rhythm statement on unpaced sinus records: %s\n" % (
        ", ".join(st["severe on sinus"]) or "none"))
    w("atrial fibrillation: %d of %d unpaced labelled; falsely on %s\n" % (
        len(st["af found"]), len(st["af labelled"]), ", ".join(st["af false"]) or "none"))
    print_verdict(report, out)


def print_verdict(report, out=sys.stdout):
    """The known faults with why, and the bounds broken or that every bound holds."""
    w = out.write
    if report["known"]:
        w("Known faults (the bounds hold for the other records):\n")
        for kind, rec, why in report["known"]:
            w("  %s: %s: %s\n" % (rec, kind, why))
    if report["broken"]:
        w("Bounds broken:\n")
        for b in report["broken"]:
            w("  " + b + "\n")
    else:
        w("Every bound holds.\n")


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(argv[1])
    rest = argv[2:]
    corpus, work, args, as_json, check, jobs = None, None, "0 0 1 0 1 0", False, False, 4
    i = 0
    while i < len(rest):
        if rest[i] in ("--work", "--args", "--jobs"):
            value = rest[i + 1]
            if rest[i] == "--work":
                work = value
            elif rest[i] == "--args":
                args = value
            else:
                jobs = int(value)
            i += 2
        elif rest[i] == "--json":
            as_json = True
            i += 1
        elif rest[i] == "--check":
            check = True
            i += 1
        else:
            corpus = rest[i]
            i += 1
    own_work = work is None
    work = work or tempfile.mkdtemp(prefix="twelve-lead-")
    os.makedirs(work, exist_ok=True)
    try:
        return run_all(program, corpus, work, args, as_json, check, jobs)
    finally:
        if own_work:
            shutil.rmtree(work, ignore_errors=True)


def run_all(program, corpus, work, args, as_json, check, jobs):
    if corpus is None or corpus.endswith(".tar.xz"):
        with tarfile.open(corpus or DEFAULT_ARCHIVE) as tar:
            tar.extractall(work)
        corpus = work
    with open(os.path.join(corpus, "references.json")) as f:
        refs = json.load(f)
    run_dir = os.path.join(work, "run")
    os.makedirs(run_dir, exist_ok=True)
    for ref in refs["records"]:
        shutil.copyfile(os.path.join(corpus, "ekg", ref["file"]), os.path.join(run_dir, ref["file"]))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda ref: run_record(program, run_dir, ref["file"], args),
                                refs["records"]))
    for ref, r in zip(refs["records"], results):
        r["score"] = score_record(ref, r)
        r["findings"] = statement_findings(ref, r["statements"])
    report = evaluate(refs, results)
    if as_json:
        json.dump({"report": report, "records": [
            {"file": ref["file"], "statements": r["statements"], "values": r["values"],
             "cardio": r["score"]["cardio"], "matched": r["score"]["matched"],
             "marked": r["score"]["marked"], "detected": r["score"]["detected"]}
            for ref, r in zip(refs["records"], results)]}, sys.stdout, indent=1)
    else:
        print_table(report, results, refs)
    return 1 if check and report["broken"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
