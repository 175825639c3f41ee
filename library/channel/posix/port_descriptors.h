// The descriptors of the ports open in this process, device ports and network connections
// alike, which a forked child must not keep.
//
// A child that the process forks gets a copy of every descriptor. A device port's copy carries
// the port's lock, which is the open file's and not the process's, and a connection's copy keeps
// the connection up: either way the child would keep the port busy after its parent has gone.
// So the child closes its copies as soon as it exists, before it runs anything else (its
// parent's ports stay open); a program that the child executes never had them, as every such
// descriptor is made close-on-exec. A port's object that the child inherits must not use the
// number again: see OpenedHere.
//
//   const int fd = open(path, O_RDWR | O_CLOEXEC);
//   ClosedInForkedChildren(fd);
//   ...
//   NotClosedInForkedChildren(fd);  // before the close
//   close(fd);
#pragma once

#include <sys/types.h>

namespace vantrel {

// Adds fd to the descriptors a forked child closes.
void ClosedInForkedChildren(int fd);
// Takes fd off that list, before it is closed.
void NotClosedInForkedChildren(int fd);

// Whether the calling process is the one whose pid is opener: in a forked child, a port's
// descriptor is gone (or its number is another file's), and the port must fail its operations
// and release nothing.
bool OpenedHere(pid_t opener);

}  // namespace vantrel
