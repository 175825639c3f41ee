"""Text to serial character displays (Linux): translate, send, and a virtual display for tests."""

import os
from types import TracebackType
from typing import Optional, Tuple, Type, Union

__version__: str

_Text = Union[str, bytes, bytearray, memoryview]
_Device = Union[str, bytes, os.PathLike[str], os.PathLike[bytes], int]

class TextWarning(UserWarning):
    """An item of a text that gives no bytes, such as a misspelt code name."""

def translate(text: _Text) -> bytes:
    """The bytes that Port.send writes for text, as `vantrel translate` shows them.

    A str's characters are taken as the bytes 0-255 (beyond 255: ValueError).
    Items that give no bytes are left out and named in a TextWarning.
    """

def names() -> dict[str, bytes]:
    """The code names a text may use between angle brackets, each with its bytes."""

class Port:
    """A serial port held open for sending, as `vantrel send` sends.

    device: a path, an rfc2217:// or tcp:// address, or a port number 1-8.
    baud: 1200 to 921600, a rate the command line takes.
    Failures raise OSError subclasses with errno and the command line's message.
    """

    def __init__(self, device: _Device, baud: int = 9600) -> None: ...
    def send(self, text: _Text) -> int:
        """Translates text and sends its bytes; returns their count once the port sent them.

        Ctrl-C raises KeyboardInterrupt with the attributes sent and total.
        """
    def send_raw(self, data: _Text) -> int:
        """Sends data's bytes as they are, otherwise as send()."""
    def close(self) -> None:
        """Closes the port; later sends raise ValueError."""
    @property
    def closed(self) -> bool: ...
    @property
    def device(self) -> str:
        """The device, as messages name it: "COM3 (/dev/ttyUSB0)" for a port number."""
    @property
    def baud(self) -> int: ...
    def __enter__(self) -> "Port": ...
    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None: ...

class VirtualDisplay:
    """A virtual display module in this process, on a pseudo-terminal (.device).

    size: 16x2, 20x2, 20x4, 40x2 or 40x4. command_set: as `vantrel display --protocol list`.
    """

    def __init__(self, size: str = "20x4", command_set: str = "vantrel") -> None: ...
    @property
    def device(self) -> str:
        """The pseudo-terminal's device, for a sender to open."""
    def screen(self) -> list[str]:
        """The rows as text, with everything a sender wrote before the call."""
    @property
    def cursor(self) -> Optional[Tuple[int, int]]:
        """(row, column) from 0, or None when the cursor is off the glass."""
    @property
    def last_commands(self) -> list[str]:
        """The names of the last few commands, oldest first."""
    @property
    def bytes_received(self) -> int: ...
    def snapshot(self, path: Union[str, os.PathLike[str]]) -> None:
        """Writes the screen to path: PNG for a name ending in ".png", a text frame otherwise."""
    def close(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    def __enter__(self) -> "VirtualDisplay": ...
    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None: ...
