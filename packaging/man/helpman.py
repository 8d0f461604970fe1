#!/usr/bin/env python3
"""Writes a manual page from a template and a program's own --help texts.

    helpman.py TEMPLATE OUTPUT PROGRAM --date DATE --version VERSION

The template is roff with @VERSION@, @DATE@ and a line @COMMANDS@, which becomes one
subsection per command (its usage, what it does, its options) and, when every command shares
some options, a subsection of those. The commands are those the program's help lists under
"Commands:", and the actions a command's help lists under "Actions:" ("user add"), so a command
added to the program is in its manual page without further ado.
"""
import argparse
import os
import re
import subprocess
import sys

HOME = "/~"


def help_text(program, words):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env["HOME"] = HOME
    result = subprocess.run([program, *words, "--help"], capture_output=True, text=True, env=env,
                            check=False)
    if result.returncode != 0:
        sys.exit(f"helpman: {' '.join([program, *words])} --help failed: {result.stderr}")
    return result.stdout.replace(HOME + "/", "~/")


def sections(text):
    """Splits a help text into its usage, its description and its titled lists."""
    lines = text.rstrip("\n").split("\n")
    usage = lines.pop(0).removeprefix("Usage: ").strip() if lines else ""
    description, lists, current = [], {}, None
    for line in lines:
        title = re.fullmatch(r"([A-Z][a-z]+):", line)
        if title:
            current = lists.setdefault(title.group(1), [])
        elif current is not None and line.startswith("  "):
            current.append(line)
        elif line.strip() or description:
            current = None
            description.append(line.strip())
    return usage, paragraphs(description), lists


def paragraphs(lines):
    out, current = [], []
    for line in lines + [""]:
        if line:
            current.append(line)
        elif current:
            out.append(" ".join(current))
            current = []
    return out


def entries(lines):
    """Items of a list: (name, text). A line indented to the texts' column goes on with the
    text above it; one indented less goes on with the name (a long synopsis)."""
    heads = [re.match(r"  (\S.*?\s{2,})\S", line) for line in lines]
    columns = [len(h.group(0)) - 1 for h in heads if h]
    column = max(set(columns), key=columns.count) if columns else None
    items = []
    for line in lines:
        indent = len(line) - len(line.lstrip())
        if indent > 2 and items:
            which = 1 if column is not None and indent >= column else 0
            items[-1][which] = (items[-1][which] + " " + line.strip()).strip()
            continue
        match = re.match(r"(\S.*?)(?:\s{2,}(.*))?$", line[2:].rstrip())
        items.append([match.group(1), match.group(2) or ""])
    return [tuple(item) for item in items]


def roff(text):
    text = text.replace("\\", "\\e")
    text = re.sub(r"(?<![\w])-", r"\\-", text)
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def option_item(name, text):
    # "-o, --output <OUT>": option names bold, the value italic.
    parts = []
    for piece in re.split(r"(<[^>]+>)", name):
        if piece.startswith("<"):
            parts.append("\\fI" + roff(piece[1:-1]) + "\\fR")
        elif piece:
            parts.append("\\fB" + roff(piece) + "\\fR")
    return ".TP\n" + "".join(parts) + "\n" + roff(text) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("template")
    parser.add_argument("output")
    parser.add_argument("program")
    parser.add_argument("--date", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()

    # Walk the help texts down to the commands that list no further commands; keep what the
    # listing says of each.
    commands, summaries = [], {}

    def walk(prefix):
        _, _, lists = sections(help_text(args.program, prefix))
        listed = entries(lists.get("Commands", []) + lists.get("Actions", []))
        if not listed:
            commands.append(prefix)
            return
        children = []
        for item, text in listed:
            # "user add NAME …": the command's words lead, lower case.
            words = re.match(r"[a-z][a-z-]*(?: [a-z][a-z-]*)*", item).group(0).split()
            if text:
                summaries[tuple(prefix + words)] = text
            if words[0] not in children:
                children.append(words[0])
        for child in children:
            walk(prefix + [child])

    walk([])
    if commands == [[]]:
        sys.exit(f"helpman: {args.program} --help lists no commands")

    parsed = []
    for command in commands:
        usage, description, lists = sections(help_text(args.program, command))
        options = entries(lists.get("Options", []))
        arguments = entries(lists.get("Arguments", []))
        parsed.append((command, usage, description, options, arguments))
    shared = set.intersection(*(set(o for o in p[3]) for p in parsed)) if len(parsed) > 1 else set()

    out = []
    for index, (command, usage, description, options, arguments) in enumerate(parsed):
        out.append(f'.SS "{roff(" ".join(command))}"\n')
        out.append(".B " + roff(usage) + "\n")
        summary = summaries.get(tuple(command))
        for paragraph in ([summary[0].upper() + summary[1:] + "."] if summary else []) + description:
            out.append(".PP\n" + roff(paragraph) + "\n")
        for item, text in arguments:
            out.append(".TP\n\\fI" + roff(item) + "\\fR\n" + roff(text) + "\n")
        own = [o for o in options if o not in shared]
        # A command that takes all of an earlier one's options (healthcheck those of serve)
        # names it instead of repeating them.
        earlier = [(c, set(o for o in opts if o not in shared))
                   for c, _, _, opts, _ in parsed[:index]]
        base = max((e for e in earlier if e[1] and e[1] <= set(own)), key=lambda e: len(e[1]),
                   default=None)
        besides = (["those of every command"] if shared else []) + \
                  ([f"those of \\fB{roff(' '.join(base[0]))}\\fR"] if base else [])
        if base:
            own = [o for o in own if o not in base[1]]
        if own:
            out.append(".PP\nOptions" + (", besides " + " and ".join(besides) if besides else "") +
                       ":\n")
            out.extend(option_item(*o) for o in own)
        elif besides:
            out.append(".PP\nOptions: " + " and ".join(besides) + ".\n")
    if shared:
        out.append('.SS "Options of every command"\n')
        first = next(p[3] for p in parsed)
        out.extend(option_item(*o) for o in first if o in shared)

    with open(args.template, encoding="utf-8") as f:
        template = f.read()
    page = (template.replace("@VERSION@", args.version).replace("@DATE@", args.date)
            .replace("@COMMANDS@\n", "".join(out)))
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
