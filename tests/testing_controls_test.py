"""The test build's answer to "where are your controls" (app/desktop/testing_controls.*), which
the Windows smoke run clicks by: varnel-testing started offscreen with VARNEL_TESTING_CONTROLS
answers each <file>.ask with the login window's named controls, inside the window, in the
window's own layout, and removes the request. The shipped program has no such hook.

    testing_controls_test.py VARNEL_TESTING VARNEL
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
SHIPPED = None


def wait_for(condition, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


class ControlPlacesTest(unittest.TestCase):
    def test_answers_each_request_with_the_login_windows_controls(self):
        with tempfile.TemporaryDirectory() as home:
            answer = os.path.join(home, "controls.txt")
            environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home,
                               XDG_CONFIG_HOME=os.path.join(home, "config"),
                               XDG_DATA_HOME=os.path.join(home, "data"),
                               VARNEL_TESTING_CONTROLS=answer)
            environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
            program = subprocess.Popen([PROGRAM], env=environment, cwd=home,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                places = {}
                for _ in range(2):  # a second request gets a fresh answer too
                    if os.path.exists(answer):
                        os.remove(answer)
                    open(answer + ".ask", "w").close()
                    self.assertTrue(wait_for(lambda: os.path.exists(answer)
                                             and not os.path.exists(answer + ".ask")))
                    with open(answer, encoding="utf-8") as file:
                        places = {}
                        for line in file:
                            name, *numbers = line.split()
                            places.setdefault(name, tuple(int(n) for n in numbers))
                    if "frmLogin" not in places:  # asked before the window was shown
                        time.sleep(0.5)
                        continue
                self.assertIn("frmLogin", places)
                wx, wy, ww, wh = places["frmLogin"]
                for name in ("mobile", "txtpass", "Check1", "cmdOK"):
                    x, y, w, h = places[name]
                    self.assertTrue(w > 0 and h > 0, name)
                    self.assertTrue(wx <= x and x + w <= wx + ww and wy <= y and y + h <= wy + wh,
                                    "%s %s outside the window %s" % (name, places[name], places["frmLogin"]))
                # The password box below the mobile box, the same width (the window's layout).
                self.assertGreater(places["txtpass"][1], places["mobile"][1] + places["mobile"][3] - 1)
                self.assertEqual(places["txtpass"][2], places["mobile"][2])
            finally:
                program.kill()
                program.wait()

    def test_the_shipped_program_has_no_such_hook(self):
        with open(SHIPPED, "rb") as file:
            self.assertNotIn(b"VARNEL_TESTING_CONTROLS", file.read())


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    SHIPPED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
