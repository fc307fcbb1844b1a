#!/usr/bin/python3
"""Authoring aid: fills resources/lang/CHT.ts from the message list of ENU.ts.

Every message of ENU.ts gets a Traditional Chinese translation made from its
Simplified Chinese source by OpenCC (s2twp: Taiwan phrases). Translations that
CHT.ts already holds are kept, so reviewed texts stay as reviewed. Needs the
opencc program (Debian package opencc); the build never runs this.
"""
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

LANG = Path(__file__).resolve().parent.parent / "resources" / "lang"


def read_ts(path):
    """[(context, [(source, comment, translation, finished)])] in file order."""
    if not path.exists():
        return []
    contexts = []
    for ctx in ET.parse(path).getroot().findall("context"):
        messages = []
        for m in ctx.findall("message"):
            t = m.find("translation")
            messages.append((m.findtext("source", ""), m.findtext("comment"), t.text or "",
                             t.get("type") is None))
        contexts.append((ctx.findtext("name"), messages))
    return contexts


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace("\r", "&#xd;"))


def write_ts(path, language, contexts):
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
           f'<TS version="2.1" language="{language}" sourcelanguage="zh_CN">']
    for name, messages in contexts:
        out += ["<context>", f"    <name>{escape(name)}</name>"]
        for source, comment, translation, finished in messages:
            out.append("    <message>")
            out.append(f"        <source>{escape(source)}</source>")
            if comment is not None:
                out.append(f"        <comment>{escape(comment)}</comment>")
            state = "" if finished else ' type="unfinished"'
            out.append(f"        <translation{state}>{escape(translation)}</translation>")
            out.append("    </message>")
        out.append("</context>")
    out.append("</TS>")
    path.write_text("\n".join(out) + "\n", encoding="utf-8")


def to_traditional(texts):
    # One line per text; the carriage returns inside texts are kept apart.
    joined = "\n".join(t.replace("\r", "\x01") for t in texts) + "\n"
    done = subprocess.run(["opencc", "-c", "s2twp.json"], input=joined, capture_output=True,
                          text=True, check=True).stdout
    lines = done.split("\n")[: len(texts)]
    return [line.replace("\x01", "\r") for line in lines]


def main():
    english = read_ts(LANG / "ENU.ts")
    kept = {(c, s, m): t for c, msgs in read_ts(LANG / "CHT.ts") for s, m, t, f in msgs if f}
    missing = [s for c, msgs in english for s, m, _, _ in msgs if (c, s, m) not in kept]
    made = dict(zip(missing, to_traditional(missing)))
    contexts = [(c, [(s, m, kept.get((c, s, m), made.get(s)), True) for s, m, _, _ in msgs])
                for c, msgs in english]
    write_ts(LANG / "CHT.ts", "zh_TW", contexts)
    print(f"{len(missing)} texts converted, {len(kept)} kept", file=sys.stderr)


if __name__ == "__main__":
    main()
