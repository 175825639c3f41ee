"""translate() and names() against the command line's translate and names."""

import subprocess
import warnings

import pytest

import vantrel

TEXTS = [
    "<CLS>Hello",
    "plain text",
    "<13,10>two<13><10>",
    "<POSITION,84>row two",
    "<BL_ON><BACKLIGHT_OFF><NO_CURSOR>",
    "<0><255><128,129>",
    "unknown <CLSS> name",
    "half <CLS",
    ">< <> <<CLS>>",
    "\u00e9t\u00e9 <200>",  # characters 128-255 are bytes of their own
    "",
]


@pytest.mark.parametrize("text", TEXTS)
def test_translation_is_the_command_lines(text, vantrel_program):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vantrel.TextWarning)
        translated = vantrel.translate(text)
    # Arguments reach the program as bytes: a str's characters 128-255 as those bytes.
    given = text.encode("latin-1")
    expected = subprocess.run(
        [vantrel_program, "translate", "--output", "raw", "--", given] if given else
        [vantrel_program, "translate", "--output", "raw", "-f", "/dev/null"],
        capture_output=True,
        check=True,
    ).stdout
    assert translated == expected


def test_a_str_and_its_bytes_translate_alike():
    text = "<CLS>\u00c4\u00ff<13,10>"
    assert vantrel.translate(text) == vantrel.translate(text.encode("latin-1"))
    assert vantrel.translate(bytearray(b"<CLS>")) == b"\x0c"
    assert vantrel.translate(memoryview(b"<12>")) == b"\x0c"


@pytest.mark.parametrize(
    "given, error, words",
    [
        ("price \u20ac5", ValueError, "U+20AC at index 6"),
        ("\U0001f600", ValueError, "U+1F600 at index 0"),
        (12, TypeError, "not int"),
        (None, TypeError, "not NoneType"),
        (["<CLS>"], TypeError, "not list"),
    ],
)
def test_what_is_no_text_is_refused(given, error, words):
    with pytest.raises(error, match=words.replace("+", r"\+")):
        vantrel.translate(given)


def test_an_item_that_gives_no_bytes_is_warned_about():
    with pytest.warns(vantrel.TextWarning, match="unknown code name CLSS at 1:2; did you mean CLS"):
        assert vantrel.translate("<CLSS>x") == b"x"
    assert issubclass(vantrel.TextWarning, UserWarning)
    with warnings.catch_warnings():
        warnings.simplefilter("error", vantrel.TextWarning)
        with pytest.raises(vantrel.TextWarning):
            vantrel.translate("<NOSUCHNAME>")


def test_names_are_the_command_lines(vantrel_program):
    listing = subprocess.run(
        [vantrel_program, "names", "--plain"], capture_output=True, text=True, check=True
    ).stdout
    names = vantrel.names()
    assert names["CLS"] == b"\x0c"
    listed = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) >= 2 and all(f.isdigit() for f in fields[1:]):
            listed[fields[0]] = bytes(int(f) for f in fields[1:])
    assert list(listed) == list(names)[: len(listed)]
    assert listed == names
    for name, value in names.items():
        assert vantrel.translate(f"<{name}>") == value


def test_the_version_is_the_programs(vantrel_program):
    first_line = subprocess.run(
        [vantrel_program, "--version"], capture_output=True, text=True, check=True
    ).stdout.splitlines()[0]
    assert first_line.startswith(f"vantrel {vantrel.__version__} ")
