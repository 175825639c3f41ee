# Tests of the Windows packages.
