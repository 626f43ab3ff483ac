#!/usr/bin/python3
"""Statements of Zorvik31 on real 12-lead records with true amplitudes and cardiologists'
statements.

Usage:
  ptbxl.py ZORVIK31 [CORPUS] [--work DIR] [--args "0 0 1 0 1 0"] [--jobs N] [--only ID,ID]
           [--json] [--check]

CORPUS is the set's archive or a folder with `ekg/*.ekg` and `references.json` as it unpacks
(default: the development half in the project's test data). Each record is run in a folder of
its own; the ".ksi" gives the statements, the record's measurements and each lead's values of
its representative beat (J-point level, the ST levels 30 and 40 samples after it).

What is scored, per class of statement: the records that carry the class (`present`) and state
it (found), and those that state it while the class is neither there at any likelihood nor a
related class (stated falsely); the statements of the normal ECGs (`norm_only`) by kind; and
four rules a statement must keep whatever the labels: every "possible transmural injury" region
holds by the ST-elevation rule on the written J-point and second ST levels, no fibrillation or
flutter on a record labelled sinus, every complete bundle branch block measured 120 ms or more
and no normal ECG at 120 or more. With --check the bounds of the development half are applied
and the exit code is 1 when one is broken. Standard library only.
"""

import argparse
import concurrent.futures
import json
import os
import resource
import shutil
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import real_windows  # noqa: E402  (result file reader)
import twelve_lead  # noqa: E402  (the verdict's lines)

DEFAULT_ARCHIVE = os.path.join(HERE, "..", "tests", "data", "ptbxl", "ptbxl-dev.tar.xz")
LEADS = ["I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"]
MORPHOLOGY_BLOCK = real_windows.INFO_BLOCK + 10000
LEAD_VALUES, LEAD_FURTHER = 18, 2

# Statement texts of each judged class (English, mode 0 1 0).
CLASSES = {
    "crbbb": ("CRBBB(Complete Right Bundle Branch Block)", "Bifascicular block (RBBB + LPFB)",
              "Bifascicular block (RBBB + LAFB)"),
    "clbbb": ("LBBB(Left Bundle Branch Block)",),
    "irbbb": ("ICRBBB(Incomplete Right Bundle Branch Block)",),
    "af": ("Atrial Fibrillation",),
    "aflt": ("Atrial Flutter", "Atrial flutter with 2:1 AV conduction",
             "(possible) Atrial flutter with 2:1 AV conduction"),
    "pvc": ("PVC(Premature Ventricular Contraction)", "short run of PVC", "PVC Bigeminy",
            "PVC Trigeminy"),
    "pac": ("PAC(Premature Atrial Contraction)", "short run of PAC", "PAC Bigeminy",
            "PAC Trigeminy"),
    "ami": ("possible Anteroseptal MI", "Anteroseptal MI", "Anterior MI", "Anterolateral MI",
            "Anterior extensive MI"),
    "imi": ("Inferior MI",),
    "lmi": ("High lateral MI", "Lateral MI", "Anterolateral MI"),
    "pmi": ("Posterior MI",),
    "lvh": ("LVH(Left Ventricular Hypertrophy)", "Biventricular Hypertrophy"),
    "rvh": ("RVH(Right Ventricular Hypertrophy)", "probable RVH",
            "probable Right Ventricular Hypertrophy", "Biventricular Hypertrophy"),
    "avb1": ("AV Block I",),
    # The sinus rates are stated with their range.
    "sbrad": ("Sinus Bradycardia(HR<50)", "Sinus Bradycardia(HR:50-59)",
              "(possible)Sinus Bradycardia(HR<50)", "(possible)Sinus Bradycardia(HR:50-59)"),
    "stach": ("Sinus Tachycardia(HR:100-130)", "Sinus Tachycardia(HR>130)",
              "(possible)Sinus Tachycardia(HR:100-130)", "(possible)Sinus Tachycardia(HR>130)"),
    "lowvolt": ("Low Voltage QRS", "Low Voltage (Limb Leads)", "Low Voltage (Chest Leads)",
                "Low QRS Voltage"),
    "lngqt": ("prolonged QT",),
    "wpw": ("Ventricular preexcitation(WPW)", "Ventricular Pre-excitation(WPW)"),
}
INFARCTION = tuple(sorted(set(CLASSES["ami"] + CLASSES["imi"] + CLASSES["lmi"] + CLASSES["pmi"])))
# Rhythm statements that name a rhythm other than the sinus node's.
NON_SINUS = (
    "Atrial Rhythm", "Atrial Tachycardia", "Atrial Flutter", "Atrial Fibrillation",
    "Multifocal Atrial Tachycardia", "Nonsustained Atrial Tachycardia", "Wandering Pacemaker",
    "Junctional Rhythm", "Supraventricular Tachycardia(AV node dependent Tachycardia)",
    "Nonsustained Junctional Tachycardia", "Ventricular Rhythm", "Ventricular Tachycardia",
    "Ventricular Flutter", "Slow Ventricular Tachycardia", "Nonsustained Ventricular Tachycardia",
    "Nonsustained V. Flutter", "Atrial flutter with 2:1 AV conduction", "Escape Atrial Rhythm",
    "Escape Junctional Rhythm", "Escape Ventricular Rhythm",
    "(possible) Atrial flutter with 2:1 AV conduction", "(possible)Slow Ventricular Tachycardia",
    "(possible)Ventricular Rhythm", "(possible)Ventricular Tachycardia")
SINUS_CODES = ("SR", "SBRAD", "STACH", "SARRH")

# The ST-elevation rule on each region's leads: (lead, limit, whether its stability is tested).
INJURY_REGIONS = {
    "High Lateral": [("I", 150, True), ("aVL", 150, True)],
    "Inferior": [("II", 150, True), ("aVF", 150, True)],
    "Anteroseptal": [("V1", 300, True), ("V2", 300, True), ("V3", 300, True)],
    "Anterolateral": [("V4", 150, True), ("V5", 150, False), ("V6", 150, False)],
}
ANTERIOR_INJURY = [("V2", 300), ("V3", 300), ("V4", 150), ("V5", 150)]
ST_STABLE = 100
BLOCK_QRS = 120
CPU_LIMIT = 60  # seconds a run may take, sanitizers included

# Bounds of the development half: at most so many normal ECGs with an infarction, injury,
# ischaemia or non-sinus rhythm statement, the known ones among them; every complete RBBB found
# but the known ones; per class at least so many found and at most so many stated falsely
# (besides the known faults below).
NORMAL_SERIOUS = 2
MISSED_NEVER = ("crbbb",)
FOUND_AT_LEAST = {"clbbb": 1, "af": 4, "pvc": 7, "ami": 12}
FALSE_AT_MOST = {"crbbb": 1, "clbbb": 0, "af": 2, "pvc": 2, "ami": 3}

# Records the engine still reads against the cardiologists, by fault, with why. The bounds hold
# for every other record; a fault listed here that no longer shows breaks the check too.
KNOWN_FAULTS = {
    ("crbbb missed", "455"):
        "the QR in V1 reads right bundle branch block with left anterior hemiblock, but V1 to V3 "
        "carry Q waves of 36 ms or more and over 100 uV, so the anteroseptal MI rule fires (the "
        "cardiologists say so too, at 50), and the infarction rule then clears the block, whose "
        "QR in V1 it takes for the infarction's",
    ("crbbb missed", "477"):
        "5 beats at 31 a minute (RR 1920 ms), QRS 164 ms, R axis -84, V1 rsR': the diastoles hold "
        "no P wave, only wiggles of 20 to 90 uV (II and V1, on a 40 ms mean, in the 600 ms before "
        "each QRS) at no steady place; laid over one another on the QRS onset they cancel (lead II "
        "21 to 53 uV a beat, 25 their mean; V1 25 to 93, 22). The P-wave step takes wiggles for P "
        "waves (PR 192, 264, 346, 296, 386 ms; P axis 21, 68, 81, 172, -121); the wide beats of "
        "ventricular axis past 270 ms (or without a P wave) are ventricular, and three in a row "
        "below 40 a minute read an escape ventricular rhythm, which the record shows (a junctional "
        "escape with bifascicular block would read alike) and after which no waveform statement is "
        "made; the report's sinus bradycardia (no rhythm is coded) has no P wave to stand on",
    ("serious statement on a normal ECG", "249"):
        "possible anteroseptal MI: V1's r rises about 35 uV and V2's r is 50 to 85 uV where it is "
        "kept, less in the other beats; on the 16 ms moving mean the turning points are taken on, "
        "those steps are below the size a wave must rise by, so V1 reads QS in every beat and V2 "
        "in half of them, its representative beat among these; with QS in two of V1 to V3 the "
        "anteroseptal rule asks only R(V6) < 2500 uV, which holds on any normal ECG",
    ("serious statement on a normal ECG", "443"):
        "atrial rhythm: the P waves stand inverted in II, III and aVF (P axis -47 to -132 "
        "degrees) at a PR of 94 to 110 ms in every beat, a low atrial rhythm that the record "
        "shows; the cardiologists coded NORM and no rhythm",
}


def short(name):
    return name.replace("ptbxl_", "").replace(".ekg", "").lstrip("0")


def read_lead_values(ksi_path):
    """Per lead: (representative beat, J-point level, ST 30 and 40 samples after it)."""
    with open(ksi_path, "rb") as f:
        img = f.read()
    o = MORPHOLOGY_BLOCK + 2

    def be16(at):
        return int.from_bytes(img[at:at + 2], "big", signed=True)
    further = o + 2 * LEAD_VALUES * len(LEADS)
    values = {}
    for l, name in enumerate(LEADS):
        row = [be16(o + 2 * (LEAD_VALUES * l + v)) for v in range(LEAD_VALUES)]
        st = [be16(further + 2 * (LEAD_FURTHER * l + v)) for v in range(LEAD_FURTHER)]
        values[name] = {"beat": row[0], "j": row[16], "st60": st[0], "st80": st[1],
                        "t": row[15]}
    return values


def run_record(program, records, work, name, args):
    """Runs the engine on one record in a folder of its own; what it wrote and its CPU time."""
    folder = os.path.join(work, short(name))
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(os.path.join(records, name), os.path.join(folder, name))
    # A run that hangs is ended by its CPU limit and counts as one without a result.
    proc = subprocess.Popen([program, name] + args.split(), cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CPU,
                                                                  (CPU_LIMIT, CPU_LIMIT)))
    # Reaped here, for the child's own CPU time; Popen is told its status.
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    cpu = usage.ru_utime + usage.ru_stime
    base = os.path.join(folder, os.path.splitext(name)[0])
    out = {"status": proc.returncode, "cpu": cpu, "statements": [],
           "values": [0] * 8, "leads": {}}
    if out["status"] == 0 and os.path.exists(base + ".ksi"):
        _, out["statements"] = real_windows.read_result(base + ".ksi")
        with open(base + ".ksi", "rb") as f:
            f.seek(real_windows.INFO_BLOCK + 3000)
            raw = f.read(16)
        out["values"] = [int.from_bytes(raw[2 * i:2 * i + 2], "big", signed=True)
                         for i in range(8)]
        out["leads"] = read_lead_values(base + ".ksi")
    shutil.rmtree(folder, ignore_errors=True)
    return out


def injury_regions(texts):
    """The regions of the "possible transmural injury" statements."""
    regions = []
    for t in texts:
        if t.startswith("ST abnormality, possible transmural injury"):
            inner = t.split("(", 1)[1].rstrip(")") if "(" in t else ""
            regions += [r.strip().rstrip(")") for r in inner.split(",") if r.strip()]
    return regions


def injury_holds(region, leads, heart_rate):
    """Whether a region's ST elevation holds by the rule on the written lead values: the level is
    the J point's above 120 /min, else the second ST level; stable where the two differ by less
    than 100 uV."""
    def level(name):
        v = leads[name]
        return v["j"] if heart_rate > 120 else v["st80"]

    def stable(name):
        return abs(leads[name]["st80"] - leads[name]["j"]) < ST_STABLE
    if region == "Anterior":
        return sum(level(n) >= lim and stable(n) for n, lim in ANTERIOR_INJURY) >= 3
    if region not in INJURY_REGIONS:
        return False
    return all(level(n) >= lim and (not test or stable(n))
               for n, lim, test in INJURY_REGIONS[region])


def findings(ref, out):
    texts = out["statements"]
    f = {cls: any(t in texts for t in stated) for cls, stated in CLASSES.items()}
    f["serious"] = [t for t in texts
                    if t in INFARCTION or t in NON_SINUS or t.startswith("ST abnormality")
                    or t.startswith("T wave inversion")]
    f["injury_unsupported"] = [r for r in injury_regions(texts)
                               if not injury_holds(r, out["leads"], out["values"][0])]
    f["sinus_label"] = any(c in ref["scp_codes"] for c in SINUS_CODES)
    return f


def evaluate(refs, results):
    report = {"classes": {}, "normal": {}, "rules": {}, "broken": [], "known": []}
    records = [(ref, r) for ref, r in zip(refs["records"], results)]
    broken = report["broken"]
    faults = {}

    def fault(kind, rec):
        faults.setdefault(kind, []).append(rec)
    for cls in CLASSES:
        present = [short(ref["file"]) for ref, r in records if ref["flags"][cls]["present"]]
        found = [short(ref["file"]) for ref, r in records
                 if ref["flags"][cls]["present"] and r["findings"][cls]]
        false = [short(ref["file"]) for ref, r in records
                 if r["findings"][cls] and not ref["flags"][cls]["any"]
                 and not ref["flags"][cls]["related"]]
        report["classes"][cls] = {"present": present, "found": found, "false": false}
        if cls in FOUND_AT_LEAST and len(found) < FOUND_AT_LEAST[cls]:
            broken.append("%s found in %d of %d, fewer than %d" % (
                cls, len(found), len(present), FOUND_AT_LEAST[cls]))
        for rec in false:
            if cls in FALSE_AT_MOST:
                fault("%s stated falsely" % cls, rec)
        if cls in MISSED_NEVER:
            for rec in sorted(set(present) - set(found)):
                fault("%s missed" % cls, rec)
    normals = [(ref, r) for ref, r in records if ref["norm_only"]]
    kinds = {}
    for ref, r in normals:
        for t in r["statements"]:
            kinds.setdefault(t, []).append(short(ref["file"]))
    serious = [(short(ref["file"]), r["findings"]["serious"]) for ref, r in normals
               if r["findings"]["serious"]]
    report["normal"] = {"records": len(normals), "by_statement": kinds, "serious": serious}
    for rec, _ in serious:
        fault("serious statement on a normal ECG", rec)
    rules = report["rules"]
    rules["injury unsupported"] = [(short(ref["file"]), r["findings"]["injury_unsupported"])
                                   for ref, r in records if r["findings"]["injury_unsupported"]]
    rules["af or flutter on sinus"] = [short(ref["file"]) for ref, r in records
                                       if r["findings"]["sinus_label"]
                                       and (r["findings"]["af"] or r["findings"]["aflt"])]
    rules["block under 120 ms"] = [(short(ref["file"]), r["values"][2]) for ref, r in records
                                   if (ref["flags"]["crbbb"]["present"]
                                       or ref["flags"]["clbbb"]["present"])
                                   and r["values"][2] < BLOCK_QRS]
    rules["normal at 120 ms or more"] = [(short(ref["file"]), r["values"][2]) for ref, r in normals
                                         if r["values"][2] >= BLOCK_QRS]
    rules["crash or no result"] = [(short(ref["file"]), r["status"]) for ref, r in records
                                   if r["status"] != 0 or not r["leads"]]
    for kind, recs in rules.items():
        for rec in recs:
            fault(kind, rec if isinstance(rec, str) else rec[0])
    report["known"] = [(kind, rec, KNOWN_FAULTS[(kind, rec)])
                       for kind, recs in faults.items() for rec in recs
                       if (kind, rec) in KNOWN_FAULTS]
    allowed = {"serious statement on a normal ECG": NORMAL_SERIOUS}
    allowed.update({"%s stated falsely" % c: n for c, n in FALSE_AT_MOST.items()})
    for kind, recs in faults.items():
        # The normal ECGs' bound counts every one; the list only says why.
        others = [rec for rec in recs
                  if (kind, rec) not in KNOWN_FAULTS or kind == "serious statement on a normal ECG"]
        if len(others) > allowed.get(kind, 0):
            broken.append("%s on %s" % (kind, ", ".join(others)))
    for kind, rec in KNOWN_FAULTS:
        if rec not in faults.get(kind, []):
            broken.append("%s on %s no longer: take it off the known faults" % (kind, rec))
    cpu = sorted(r["cpu"] for _, r in records)
    report["cpu"] = {"median": cpu[len(cpu) // 2], "max": cpu[-1]} if cpu else {}
    return report


def print_table(report, out=sys.stdout):
    w = out.write
    w("Per class: found of the records that carry it; stated falsely (neither there nor related)\n")
    for cls, c in report["classes"].items():
        w("%-8s found %2d of %2d%s; falsely on %s\n" % (
            cls, len(c["found"]), len(c["present"]),
            (" (missed " + ", ".join(sorted(set(c["present"]) - set(c["found"]))) + ")")
            if len(c["found"]) < len(c["present"]) else "",
            ", ".join(c["false"]) or "none"))
    n = report["normal"]
    w("Normal ECGs (%d): statements by kind\n" % n["records"])
    for t, recs in sorted(n["by_statement"].items(), key=lambda x: -len(x[1])):
        w("  %3d  %s%s\n" % (len(recs), t, (": " + ", ".join(recs)) if len(recs) <= 12 else ""))
    w("Normal ECGs with an infarction, injury, ischaemia or non-sinus rhythm statement: %d\n" %
      len(n["serious"]))
    for rec, texts in n["serious"]:
        w("  %s: %s\n" % (rec, "; ".join(texts)))
    for kind, recs in report["rules"].items():
        w("%s: %s\n" % (kind, ", ".join(str(r) for r in recs) or "none"))
    if report["cpu"]:
        w("CPU a record: median %.3f s, most %.3f s\n" % (report["cpu"]["median"],
                                                         report["cpu"]["max"]))
    twelve_lead.print_verdict(report, out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("corpus", nargs="?")
    parser.add_argument("--work")
    parser.add_argument("--args", default="0 0 1 0 1 0")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--only", help="ecg_ids, comma-separated")
    parser.add_argument("--json", action="store_true")
    parser.add_argument("--check", action="store_true")
    o = parser.parse_args(argv[1:])
    program = os.path.abspath(o.program)
    only = {x.lstrip("0") for x in o.only.split(",")} if o.only else None
    work = o.work or tempfile.mkdtemp(prefix="ptbxl-")
    os.makedirs(work, exist_ok=True)
    try:
        corpus = o.corpus
        if corpus is None or corpus.endswith(".tar.xz"):
            with tarfile.open(corpus or DEFAULT_ARCHIVE) as tar:
                tar.extractall(work)
            corpus = os.path.join(work, "ptbxl-dev")
        with open(os.path.join(corpus, "references.json")) as f:
            refs = json.load(f)
        if only:
            refs["records"] = [r for r in refs["records"] if short(r["file"]) in only]
        run_dir = os.path.join(work, "run")
        os.makedirs(run_dir, exist_ok=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=o.jobs) as pool:
            results = list(pool.map(
                lambda ref: run_record(program, os.path.join(corpus, "ekg"), run_dir, ref["file"],
                                       o.args), refs["records"]))
        for ref, r in zip(refs["records"], results):
            r["findings"] = findings(ref, r)
        report = evaluate(refs, results)
        if o.json:
            json.dump({"report": report, "records": [
                {"file": ref["file"], "statements": r["statements"], "values": r["values"],
                 "leads": r["leads"], "cpu": r["cpu"]}
                for ref, r in zip(refs["records"], results)]}, sys.stdout, indent=1)
        else:
            print_table(report)
        return 1 if o.check and report["broken"] else 0
    finally:
        if not o.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
