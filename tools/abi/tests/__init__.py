"""Tests of the generator (abigen/), one file per part of what it writes; run by ctest as
managed.abi_generator: python3 -m unittest discover -s tools/abi -p "test_*.py"."""
