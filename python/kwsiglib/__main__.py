"""python3 -m kwsiglib welch RECORDING ...: see kwsiglib._command."""

import sys

from kwsiglib._command import main

sys.exit(main())
