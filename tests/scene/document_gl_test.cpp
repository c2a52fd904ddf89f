// Drawing tests of the scene runtime.
