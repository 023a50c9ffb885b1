"""The install component puts a working package where it is told."""

import os
import subprocess
import sys
import tempfile
import unittest

import support


@unittest.skipUnless(os.environ.get("EVTMOTIF_BUILD_DIR"), "needs the build folder")
class Install(unittest.TestCase):
    def test_installed_package_imports_and_counts(self):
        with tempfile.TemporaryDirectory(prefix="evtmotif_install_") as staging:
            subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["EVTMOTIF_BUILD_DIR"],
                            "--component", "python"],
                           env=dict(os.environ, DESTDIR=staging), check=True, capture_output=True)
            site = staging + os.environ["EVTMOTIF_PYTHON_INSTALL_DIR"]
            self.assertEqual(sorted(name for name in os.listdir(os.path.join(site, "evtmotif"))
                                    if not name.startswith("__pycache__")),
                             sorted(["__init__.py", os.path.basename(self.module_file())]))
            code = ("import evtmotif; "
                    f"print(evtmotif.__file__.startswith({site!r}), "
                    f"evtmotif.count(evtmotif.load({support.EXAMPLE!r}), 2, 2, 300).total)")
            environment = dict(os.environ, PYTHONPATH=site)
            run = subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True, text=True,
                                 check=True)
            self.assertEqual(run.stdout, "True 52270\n")

    def module_file(self):
        import evtmotif._evtmotif
        return evtmotif._evtmotif.__file__


if __name__ == "__main__":
    unittest.main()
