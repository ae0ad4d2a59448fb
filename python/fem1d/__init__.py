"""fem1d, the program that solves one fixed one-dimensional finite-element model, as a wheel.

The wheel installs the program itself as the command fem1d; python -m fem1d runs it too."""
