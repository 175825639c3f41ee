#!/usr/bin/env python3
"""Reads the manual pages as man shows them and checks that they agree with the programs, the
header and the version header:
- vantrel(1) documents every subcommand and option that vantrel's help lists: each subcommand has
  a section of its own, which names each of its options and arguments; the program's own options
  (--help, --version) are in OPTIONS;
- no page shows scdoc's markup (an underscore left around a word, as in COM_n_);
- each page says what the program does where a user looks for it (FACTS), the threads of
  vntrlk05(3) as the header says them, and every version by what it is (VERSIONS);
- the example of vntrlk05(3), as the page prints it, compiles against the header and the built
  library, and runs as the page says, with its port on a pseudo-terminal."""

import argparse
import os
import re
import subprocess
import sys

import manpage_example


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def help_section(help_text, title):
    """The entries of a section of CLI11's help ("Options:", "Subcommands:", "Positionals:")."""
    entries, inside = [], False
    for line in help_text.splitlines():
        if line == title + ":":
            inside = True
        elif inside and not line.strip():
            break
        elif inside and re.match(r"  \S", line):
            entries.append(line.split()[0])
    return entries


def names_in(help_text):
    """The option names and the argument names of a help text: "-f,--file" gives both."""
    names = []
    for entry in help_section(help_text, "Options"):
        names += [re.split(r"[=:]", name)[0] for name in entry.split(",")]
    return names + help_section(help_text, "Positionals")


def page_sections(page_text, subsections_apart=True):
    """The page as {section title: text}, with each subsection ("vantrel send ...") apart, or
    within its section."""
    sections, title = {}, ""
    for line in page_text.splitlines():
        if re.match(r"\S", line) or (subsections_apart and re.match(r"   \S", line)):
            title = line.strip()
        else:
            sections[title] = sections.get(title, "") + line + "\n"
    return sections


def render(page):
    # Wide enough that no line breaks, and so nothing is hyphenated.
    return run(["man", "-l", page], env={"LC_ALL": "C", "MANWIDTH": "1000",
                                         "PATH": "/usr/bin:/bin", "MAN_KEEP_FORMATTING": ""})


def words(text):
    """The text with its white space as single spaces, for phrases that may break anywhere."""
    return " ".join(text.split())


def mentions(text, name):
    return re.search(r"(?<![\w-])" + re.escape(name) + r"(?![\w-])", text) is not None


def help_problems(vantrel, page_text):
    """What vantrel's help lists that vantrel(1) does not document."""
    sections = page_sections(page_text)
    top_help = run([vantrel, "--help"])
    global_options = sections.get("OPTIONS", "")
    missing = [f"OPTIONS: {name}" for name in names_in(top_help)
               if not mentions(global_options, name)]
    subcommands = help_section(top_help, "Subcommands")
    if not subcommands:
        return ["vantrel --help lists no subcommands"]
    for subcommand in subcommands:
        titles = [t for t in sections if re.fullmatch(rf"vantrel {subcommand}( .*)?", t)]
        if not titles:
            missing.append(f"a section 'vantrel {subcommand}'")
            continue
        text = sections[titles[0]]
        for name in names_in(run([vantrel, subcommand, "--help"])):
            if not mentions(text, name) and not mentions(global_options, name):
                missing.append(f"vantrel {subcommand}: {name}")
    return [f"vantrel(1) does not document {m}" for m in missing]


# scdoc's markup that reached the text: an underscore on each side of a word ("COM_n_",
# "/dev/ttyS_n-1_"), which scdoc leaves as it is after a letter or a closing "*".
LEFT_MARKUP = re.compile(r"(?<![A-Za-z0-9_])_[A-Za-z][\w-]*_(?![A-Za-z0-9])"
                         r"|[A-Za-z0-9]_[a-z](-1)?_")

# What a user looks for on each page, by section: phrases that must be there and that must not.
FACTS = [
    ("vantrel.1", "PORTS", ["rfc2217://HOST:PORT", "tcp://HOST:PORT", "ser2net", "system console",
                           "VANTREL_COMn", "/dev/ttyS<n-1>"], []),
    ("vantrel.1", "SUBCOMMANDS", ["--device PATH|URL", "rfc2217://HOST:PORT"], []),
    ("vantrel.1", "ENVIRONMENT", ["network addresses"], []),
    ("vntrlk05.3", "DESCRIPTION", ["any thread at any time"], ["one thread at a time"]),
    ("vntrlk05.3", "PORTS", ["rfc2217://HOST:PORT", "tcp://HOST:PORT", "ser2net",
                             "system console", "VANTREL_COMn", "/dev/ttyS<n-1>", "COMn"], []),
    ("vantrelw.1", "PORTS", ["rfc2217://HOST:PORT", "tcp://HOST:PORT", "ser2net",
                             "system console", "VANTREL_COMn", "/dev/ttyS<n-1>"], []),
]


def header_threads(header):
    """The paragraph of the library's header on threads, without its "Threads:"."""
    with open(header) as f:
        text = f.read()
    start = text.index("Threads:")
    # The paragraph ends at the comment's next empty line or at its end.
    end = min(i for i in (text.find("\n *\n", start), text.index("*/", start)) if i != -1)
    comment = " ".join(line.strip().lstrip("/*").strip() for line in
                       text[start:end].splitlines())
    paragraph = words(comment.removeprefix("Threads:"))
    return paragraph[0].upper() + paragraph[1:]


def versions(header):
    """The string definitions of the build's version header."""
    with open(header) as f:
        return dict(re.findall(r'^#define (\w+) "([^"\\]*)"$', f.read(), re.MULTILINE))


def version_problems(pages, defined, report):
    """Each page's VERSIONS names the numbers that the version header defines and that
    `vantrel --version` (report) prints."""
    product, library = defined["VANTREL_VERSION"], defined["VNTRLK05_LIBRARY_VERSION"]
    library_file, text = defined["VNTRLK05_LIBRARY_FILE"], defined["VNTRLK05_VERSION_TEXT"]
    problems = [f"vantrel --version does not say {v}"
                for v in (product, library, library_file, text) if v not in report]
    expected = {
        "vantrel.1": report.splitlines(),
        "vntrlk05.3": [f"Vantrel {product}", f"version of its own, {library}", library_file,
                       f"libvntrlk05-{library.split('.')[0]}", text],
        "vantrelw.1": [defined["VANTREL_FORM_CAPTION"], defined["VANTREL_APPLICATION_TITLE"],
                       f"Vantrel {product}"],
    }
    for name, phrases in expected.items():
        if name not in pages:
            continue
        section = pages[name].get("VERSIONS", "")
        problems += [f"{name} VERSIONS does not say {p!r}" for p in phrases
                     if words(p) not in words(section)]
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vantrel", required=True)
    parser.add_argument("--pages", required=True, nargs="+", help="the built pages (NAME.N.gz)")
    parser.add_argument("--header", required=True, help="the library's vntrlk05.h")
    parser.add_argument("--version-header", required=True, help="the build's vantrel_version.h")
    parser.add_argument("--library", required=True, help="the built libvntrlk05.so")
    parser.add_argument("--ptyhost", required=True)
    parser.add_argument("--cc", required=True, help="a C compiler")
    options = parser.parse_args()

    rendered = {os.path.basename(p).removesuffix(".gz"): render(p) for p in options.pages}
    pages = {name: page_sections(text, subsections_apart=False)
             for name, text in rendered.items()}
    problems = help_problems(options.vantrel, rendered["vantrel.1"])
    for name, text in rendered.items():
        problems += [f"{name} shows markup: {m.group(0)!r}" for m in LEFT_MARKUP.finditer(text)]
    checked = 0
    for name, section, present, absent in FACTS:
        if name not in pages:
            continue  # the window's page, in a build without the window
        text = words(pages[name].get(section, ""))
        checked += len(present) + len(absent)
        problems += [f"{name} {section} does not say {p!r}" for p in present if p not in text]
        problems += [f"{name} {section} says {a!r}" for a in absent if a in text]
    threads = header_threads(options.header)
    if threads not in words(pages["vntrlk05.3"].get("THREADS", "")):
        problems.append(f"vntrlk05.3 THREADS does not say what the header does: {threads}")
    report = run([options.vantrel, "--version"])
    problems += version_problems(pages, versions(options.version_header), report)
    problems += manpage_example.problems(rendered["vntrlk05.3"], options)

    if problems:
        print("\n".join(problems))
        return 1
    print(f"{', '.join(sorted(rendered))}: {checked} facts, the threads, the versions and the "
          "example agree with the programs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
