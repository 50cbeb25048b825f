#!/usr/bin/python3
"""Times ezdxf's readfile of a DXF file: prints the seconds of the fastest of n reads.

Usage: dxf_ezdxf_time.py <file> <n>
"""

import sys
import time

import ezdxf


def main():
    path, n = sys.argv[1], int(sys.argv[2])
    best = None
    for _ in range(n):
        start = time.perf_counter()
        ezdxf.readfile(path)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print('%.6f' % best)


if __name__ == '__main__':
    main()
