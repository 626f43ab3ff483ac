#!/usr/bin/python3
"""Result files of both engine programs on a fixed corpus of synthetic records.

Usage:
  result_corpus.py WORKDIR ZORVIK31 ZORVIK21 [--records-only] [--set ordinary|rhythm|wide|all]

Writes every record with tools/ecgsynth into WORKDIR, runs both programs on it (Zorvik31 in
modes 0, 1 and 2) in WORKDIR and prints one line per run: the record, the program and the
SHA-256 of its ".ksi", its ".txt" and the report line it appended. Two listings taken
before and after a change that must not alter results are compared with diff.
Standard library only.
"""

import hashlib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SYNTH = os.path.join(HERE, "..", "..", "tools", "ecgsynth", "ecgsynth.py")

NARROW = ["--p", "0", "--t", "0", "--limb", "R:1000:14,S:-250:10", "--V1", "R:200:10,S:-1200:14",
          "--V2", "R:500:10,S:-1400:14", "--V3", "R:900:12,S:-900:12", "--V4",
          "R:1500:14,S:-500:10", "--V5", "R:1600:14,S:-300:10", "--V6", "R:1200:24"]

# The noise and baseline wander of an ordinary resting ECG.
RESTING = ["--noise", "10", "--drift", "150", "--seed", "3"]

# The records of the detection and wave stages' tests: ordinary records.
ORDINARY = {
    "r40": ["--rate", "40"], "r45": ["--rate", "45"], "r60": ["--rate", "60"],
    "r75a30": ["--rate", "75", "--axis", "30"], "r75a40": ["--rate", "75", "--axis", "40"],
    "r100a0": ["--rate", "100", "--axis", "0"], "r120a90": ["--rate", "120", "--axis", "90"],
    "r180": ["--rate", "180"], "r60a-30": ["--rate", "60", "--axis", "-30"],
    "r66a-20": ["--rate", "66", "--axis", "-20"], "r72a120": ["--rate", "72", "--axis", "120"],
    "r66drift": ["--rate", "66", "--drift", "200"], "r80hum": ["--rate", "80", "--hum", "80"],
    "r70nop": ["--rate", "70", "--p", "0"],
    "hum50": ["--hum", "20", "--noise", "8", "--seed", "3"],
    "hum60": ["--hum", "20:60", "--noise", "8", "--seed", "4"],
    "drift150": ["--drift", "150", "--noise", "8", "--seed", "3"],
    "a-60": ["--axis", "-60"], "a150": ["--axis", "150"],
    "shapes": ["--rate", "70", "--axis", "-30", "--V1", "Q:-1200:48", "--V2", "R:1500:48",
               "--V3", "R:800:16,S:-600:16,R:500:16", "--V4", "Q:-300:12,R:1500:24,S:-400:12",
               "--V5", "Q:-200:14,R:1600:34", "--V6", "R:900:12,S:-500:12,R:600:12,S:-300:12"],
    "narrow90": ["--rate", "90"] + NARROW, "narrow150": ["--rate", "150"] + NARROW,
    "r300": ["--rate", "300"] + NARROW,
    "random": ["--random", "--seed", "5"], "trunc": ["--rate", "70", "--truncate", "60000"],
    "saturate": ["--rate", "70", "--saturate"],
    "spikes": ["--rate", "70", "--spikes", "40", "--noise", "30"],
    "flat": ["--flat"],
}

# Records of the rhythm table (beat scripts, flutter, fibrillation, wide beats).
def rep(text, n):
    return text * n


RHYTHM = {
    "sinus140": ["--rate", "140", "--pr", "15", "--st", "15"],
    "arrhythmia": ["--script", "S" + rep(",S:860,S:960,S:860,S:760", 3)],
    "pause": ["--script", "S" + rep(",S:800", 4) + ",S:1400" + rep(",S:800", 4)],
    "sablock": ["--script", "S" + rep(",S:800", 4) + ",S:1610" + rep(",S:800", 4)],
    "af": ["--rate", "90", "--irregular", "30", "--p", "0", "--fib", "40"],
    "afpvc": ["--p", "0", "--fib", "40", "--vaxis", "-120", "--script",
              "J,J:700,J:900,V:450,J:950,J:650,J:820,V:500,J:1000,J:600,J:760,J:880"],
    "flutter": ["--rate", "75", "--p", "0", "--flutter", "300:150"],
    # 2:1 flutter: one flutter wave runs into every QRS, the other lies in the QRS-T.
    "flutter21": ["--rate", "140", "--p", "0", "--flutter", "280:150", "--flutteraxis", "-100"],
    # The same at 145 with resting noise: the wave that slopes into every QRS is no delta wave.
    "flutter21n": ["--rate", "145", "--p", "0", "--flutter", "290:145", "--flutteraxis",
                   "-100"] + RESTING,
    # 2:1 flutter along the default flutter axis: the wave before each QRS looks like a sinus P
    # wave and the other one is lost in the QRS-T; it recurs half an interval earlier where the
    # T wave is left out.
    "flutter21axis70": ["--rate", "140", "--p", "0", "--flutter", "280:150"],
    # The same with resting noise, at 130 with resting noise, and with the flutter waves along
    # 0 degrees.
    "flutter21axis70n": ["--rate", "140", "--p", "0", "--flutter", "280:150"] + RESTING,
    "flutter21r130n": ["--rate", "130", "--p", "0", "--flutter", "260:150"] + RESTING,
    "flutter21axis0": ["--rate", "140", "--p", "0", "--flutter", "280:150", "--flutteraxis", "0"],
    # Sinus tachycardia whose P wave points apart from its T wave, which has nothing like the P
    # half an interval before it: no flutter.
    "sinus140tapart": ["--rate", "140", "--taxis", "-120", "--pr", "20", "--st", "20"] + RESTING,
    "sinus145tapart": ["--rate", "145", "--taxis", "150", "--pr", "30", "--st", "30"] + RESTING,
    # 4:1 flutter pointing away from the inferior leads: the wave before each QRS looks like a
    # sinus P wave and the eight leads' sum cancels the waves; lead II's steady waves tell.
    "flutter41axis-100": ["--rate", "75", "--p", "0", "--flutter", "300:150", "--flutteraxis",
                          "-100"],
    # The same at 3:1: the waves in lead II rise slowly and fall fast, so their lead-II
    # amplitude is positive and their axis about 80 degrees. A third of the interval before the
    # one before each QRS lies on the T, where the echo proves nothing: not read as flutter yet.
    "flutter31axis-100": ["--rate", "93", "--p", "0", "--flutter", "279:150", "--flutteraxis",
                          "-100"],
    # 3:1 flutter at 300 a minute along the inferior leads with resting noise, and 4:1 at 340 a
    # minute pointing away from them: every cycle before the wave lies on the T as measured
    # (read as atrial rhythm, with AV block I or a conduction delay).
    "flutter31r100n": ["--rate", "100", "--p", "0", "--flutter", "300:150"] + RESTING,
    "flutter41at340axis-100": ["--rate", "85", "--p", "0", "--flutter", "340:150",
                               "--flutteraxis", "-100"],
    # 3:1 flutter at 252 a minute with resting noise, the wave close before each QRS: the cycle
    # before it lies after the T's end, and the wave comes back there.
    "flutter31at252n": ["--rate", "84", "--first", "280", "--p", "0", "--flutter",
                        "252:150"] + RESTING,
    # 4:1 flutter along 0 degrees with resting noise: their axes lie about 180 degrees, on either
    # side of it from beat to beat (once read as flutter in mode 0 only, else atrial rhythm with
    # AV block I; the wave seen again a quarter of the interval earlier tells).
    "flutter41axis0n": ["--rate", "75", "--p", "0", "--flutter", "300:150", "--flutteraxis",
                        "0"] + RESTING,
    # 4:1 flutter at 240 a minute, and at 260 along 0 degrees with resting noise: lead II's
    # waves are off their cycle or flat, III, aVF, I or V1 show them steady.
    "flutter41at240": ["--rate", "60", "--p", "0", "--flutter", "240:150", "--flutteraxis",
                       "-100"],
    "flutter41at260axis0n": ["--rate", "65", "--p", "0", "--flutter", "260:150", "--flutteraxis",
                             "0"] + RESTING,
    # Sinus rhythm whose P wave starts right at the T's end (PR and ST segments of 20 ms).
    # Sinus rhythm with a U wave: T, U and P make three waves to the interval in lead II.
    "sinus75u": ["--rate", "75", "--u", "100"],
    "sinus120u": ["--rate", "120", "--u", "75"] + RESTING,
    # From about 90 per minute the U ends close before the P wave: the P search passes over it.
    "sinus92u": ["--rate", "92", "--u", "100"],
    "sinus95u": ["--rate", "95", "--u", "100"],
    "sinus100u": ["--rate", "100", "--u", "75"],
    "sinus92un": ["--rate", "92", "--u", "75"] + RESTING,
    # The same with resting noise at 95, where the T's end lies close before the next QRS and
    # the U starts right at it, and at 105 where the U runs into the P wave: the U seen in some
    # leads opens every lead's P search after it. At 110-115 the U lasts only 50-70 ms and is
    # told by its width at half its height.
    "sinus95un": ["--rate", "95", "--u", "100"] + RESTING,
    "sinus105u": ["--rate", "105", "--u", "100"],
    "sinus110u": ["--rate", "110", "--u", "100"],
    "sinus110un": ["--rate", "110", "--u", "100"] + RESTING,
    "sinus115u": ["--rate", "115", "--u", "100"],
    "sinus115un": ["--rate", "115", "--u", "125"] + RESTING,
    # An ectopic atrial rhythm with a U wave, its P axis below -90 degrees: the T and its U are
    # one wave of the interval, not two atrial waves beside the P.
    "atrial110u": ["--rate", "100", "--paxis", "-110", "--u", "75"],
    "atrialtachy110u": ["--rate", "110", "--paxis", "-70", "--u", "100"],
    # The same at 60, and ectopic atrial tachycardias at 2:1 flutter's rates: no wave recurs
    # an atrial cycle before the P, so no flutter. At 50 the T, U and P are three waves of
    # the interval, at 150 a minute, too slow for flutter.
    "atrial60u": ["--rate", "60", "--paxis", "-110", "--u", "75"],
    "atrial50u": ["--rate", "50", "--paxis", "-110", "--u", "75"],
    "atrial130": ["--rate", "130", "--paxis", "-110"],
    "atrial140u": ["--rate", "140", "--paxis", "-110", "--u", "75"],
    # 3:1 flutter with a U wave: the flutter wave after the T passes for a U in the inferior
    # leads only (its cycle before the wave lies on the T: not read as flutter yet).
    "flutter31u": ["--rate", "106", "--p", "0", "--flutter", "318:200", "--flutteraxis", "-60",
                   "--u", "30"],
    "sinus160": ["--rate", "160", "--pr", "10", "--st", "10"],
    "sinus170": ["--rate", "170", "--pr", "10", "--st", "10"] + RESTING,
    # Sinus rhythm with a tall P wave that runs up to the QRS: its energy is no part of the
    # QRS (no wide or ventricular beats, no conduction delay or infarct).
    # A notched or tall P that starts right at the T's end at 150 and 160: sinus rhythm, no T
    # wave inversion.
    "sinus160tall": ["--rate", "160", "--p", "250"],
    "sinus130tall": ["--rate", "130", "--p", "250"],
    "sinus140tall": ["--rate", "140", "--p", "250"],
    "sinus150talln": ["--rate", "150", "--p", "250"] + RESTING,
    "sinus150notch": ["--rate", "150", "--pnotch"],
    "sinus160notchn": ["--rate", "160", "--pnotch"] + RESTING,
    "sinus150tall": ["--rate", "150", "--p", "250"],
    # A tall P wave close before the QRS at 100-120: the QRS starts after the P's tail (no
    # conduction delay, infarct or ventricular tachycardia; after a PR segment of 20 ms mode 0
    # still reads a conduction delay).
    "sinus120tall": ["--rate", "120", "--p", "250"],
    "sinus100tallpr20": ["--rate", "100", "--p", "300", "--pr", "10"],
    "sinus120tallpr20": ["--rate", "120", "--p", "300", "--pr", "10"],
    "avb1": ["--rate", "70", "--pr", "75"],
    "wenckebach": ["--script", "S::160" + rep(",S:880:240,S:880:320,B:640:160,S:800:160", 3)],
    "mobitz": ["--script", "W::160" + rep(",W:800:160,W:800:160,B:800:160,W:780:160", 3)],
    "twotoone": ["--st", "10", "--script", "S::120" + rep(",B:500:120,S:500:120", 10)],
    # The same with the P not conducted close after the T's end, also in a resting ECG; at
    # atria of 140 to 160, or at 120 with a PR of 160 ms, that P starts on the T's tail.
    "twotooneclose": ["--script", "S::120" + rep(",B:500:120,S:500:120", 10)],
    "twotoonenoise": RESTING + ["--script", "S::120" + rep(",B:500:120,S:500:120", 10)],
    "twotoone140": ["--script", "S::120" + rep(",B:429:120,S:429:120", 10)],
    "twotoone160": ["--script", "S::120" + rep(",B:375:120,S:375:120", 10)],
    "twotoone120pr160": ["--script", "S::160" + rep(",B:500:160,S:500:160", 10)],
    # Under a U wave that runs into it, and at atria of 100, more than 800 ms before the end
    # of the next QRS.
    "twotooneu": ["--st", "10", "--u", "75", "--script",
                  "S::120" + rep(",B:500:120,S:500:120", 10)],
    "twotooneu150": ["--u", "150", "--script", "S::120" + rep(",B:500:120,S:500:120", 9)],
    "twotoone100": ["--script", "S::120" + rep(",B:600:120,S:600:120", 7)],
    "chbj": ["--ptimeline", "70", "--script", "E" + rep(",E:1300", 7)],
    "chbv": ["--ptimeline", "70", "--script", "EV" + rep(",EV:1600", 6)],
    "atrial": ["--rate", "75", "--paxis", "-70"],
    "junctional": ["--rate", "75", "--p", "0"],
    "pac": ["--script", "S" + rep(",S:800", 4) + ",S:600,S:1000" + rep(",S:800", 4)],
    "pjc": ["--script", "S" + rep(",S:800", 4) + ",J:600,S:1000" + rep(",S:800", 4)],
    "pvc": ["--script", "S" + rep(",S:800", 4) + ",V:560,S:1040" + rep(",S:800", 4)],
    "bigeminy": ["--script", "S" + rep(",V:600,S:1000", 6)],
    "trigeminy": ["--script", "S,S:900" + rep(",V:540,S:1260,S:900", 4)],
    "run": ["--script", "S,S:900,S:900,V:450,V:450,V:450,S:1200,S:900,S:900,S:900"],
    "vt": ["--script", "V" + rep(",V:400", 19)],
    "escape": ["--script", "S" + rep(",S:1100", 3) + ",E:1700" + rep(",S:1100", 3)],
    "possible": ["--script", "S" + rep(",A:830,S:830", 6)],
    # Delta waves of 40 and 80 ms after a PR of 80 and 120 ms, on an ordinary resting ECG.
    "wpw50": ["--rate", "50", "--delta", "20", "--pdur", "40", "--pr", "40"] + RESTING,
    "wpw75": ["--rate", "75", "--delta", "40", "--pdur", "40", "--pr", "40"] + RESTING,
    "wpw90": ["--rate", "90", "--delta", "30", "--pdur", "40", "--pr", "50"] + RESTING,
    # A delta wave of 40 ms straight after the P wave, with no PR segment between.
    "wpw50np": ["--rate", "50", "--delta", "20", "--pdur", "40", "--pr", "20"] + RESTING,
    # The same at 45 and 60 per minute. Lead I's small R wave rides on the wander, which once
    # outweighed lead II's skew in the R wave's third moment; and in most of lead II's beats
    # the onset lay a few samples up the delta, so the R wave and its skew read short.
    "wpw45np": ["--rate", "45", "--delta", "20", "--pdur", "40", "--pr", "20"] + RESTING,
    "wpw60np": ["--rate", "60", "--delta", "20", "--pdur", "40", "--pr", "20"] + RESTING,
    # Delta waves of 80 ms after a PR of 90 and 100 ms, and the latter with twice the noise and
    # wander. Noise breaks the slow slope in most leads, so in half the beats the middle lead's
    # onset lies on the delta; the QRS start the P wave and the PR interval end at is where the
    # leads that show the delta start it.
    "wpw50long": ["--rate", "50", "--delta", "40", "--pdur", "40", "--pr", "45"] + RESTING,
    "wpw50long100": ["--rate", "50", "--delta", "40", "--pdur", "40", "--pr", "50"] + RESTING,
    "wpw50harsh": ["--rate", "50", "--delta", "40", "--pdur", "40", "--pr", "50", "--noise", "20",
                   "--drift", "300", "--seed", "5"],
    # 2:1 flutter of a slow, low wave, read as atrial tachycardia (still wrong: 120 a minute lies
    # below the flutter test's 2:1 range). Its rounded trough is as flat as the level a delta
    # wave leaves, in the limb leads and V1 only, so it is no delta wave.
    "flutter21slow": ["--rate", "120", "--p", "0", "--flutter", "240:80", "--flutteraxis", "70"],
}

# Frequent wide ventricular beats of 120-160 ms and 0.6-1.5 mV.
WIDE = {
    "wbig60": ["--vamp", "0.6", "--script", "S" + rep(",V:600,S:1000", 6)],
    "wbig150": ["--vamp", "1.5", "--script", "S" + rep(",V:560,S:1040", 6)],
    "wtri": ["--vamp", "0.6", "--script", "S,S:900" + rep(",V:540,S:1260,S:900", 4)],
    "wrun": ["--vamp", "0.7", "--script",
             "S,S:900,S:900,V:450,V:450,V:450,S:1200,S:900,S:900,S:900"],
    "wsingle": ["--vamp", "0.6", "--script", "S" + rep(",S:800", 4) + ",V:560,S:1040" +
                rep(",S:800", 4)],
    "w120": ["--vamp", "0.6", "--vlimb", "R:1000:26,S:-800:34", "--vchest",
             "R:1000:26,S:-800:34", "--script", "S" + rep(",V:600,S:1000", 6)],
    "w160": ["--vamp", "0.6", "--vlimb", "R:1000:34,S:-800:46", "--vchest",
             "R:1000:34,S:-800:46", "--script", "S" + rep(",V:600,S:1000", 6)],
}


def sha(path):
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()[:16]
    except OSError:
        return "-"


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    work, z31, z21 = argv[1:4]
    records_only = "--records-only" in argv
    which = "all"
    if "--set" in argv:
        which = argv[argv.index("--set") + 1]
    records = {}
    if which in ("ordinary", "all"):
        records.update(ORDINARY)
    if which in ("rhythm", "all"):
        records.update(RHYTHM)
    if which in ("wide", "all"):
        records.update(WIDE)
    os.makedirs(work, exist_ok=True)
    for name in sorted(records):
        path = os.path.join(work, name + ".ekg")
        subprocess.run([sys.executable, SYNTH, path] + records[name], check=True)
        if records_only:
            print(name, sha(path))
            continue
        runs = [("31m0", [z31, path, "1", "1", "1", "0", "0", "0"]),
                ("31m1", [z31, path, "1", "0", "0", "0", "1", "0"]),
                ("31m2", [z31, path, "2", "3", "1", "1", "2", "0"]),
                ("21", [z21, path, "1", "1", "1", "0"])]
        for tag, args in runs:
            report = os.path.join(work, args[2])
            before = open(report, "rb").read() if os.path.exists(report) else b""
            subprocess.run(args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           check=False)
            after = open(report, "rb").read() if os.path.exists(report) else b""
            line = hashlib.sha256(after[len(before):]).hexdigest()[:16]
            base = os.path.join(work, name)
            print(name, tag, sha(base + ".ksi"), sha(base + ".txt"), line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
