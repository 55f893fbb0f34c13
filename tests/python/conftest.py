"""The Python module's tests: the built programs and the inputs the fixture
writer makes, in a folder of the session."""

import os
import subprocess

import pytest

PROGRAMS = os.environ["PROGRAM_DIR"]


@pytest.fixture(scope="session")
def inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("inputs")
    subprocess.run([os.environ["MAKE_INPUTS"], str(folder)], check=True)
    return folder


def run(program, *args, cwd=None):
    """A run of a built program: (status, stdout, stderr) as bytes."""
    done = subprocess.run([os.path.join(PROGRAMS, program), *map(os.fsencode, args)],
                          capture_output=True, cwd=cwd)
    return done.returncode, done.stdout, done.stderr
