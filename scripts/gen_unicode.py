#!/usr/bin/python3
# placeholder: replaced by the real generator
import sys, os
os.makedirs(os.path.dirname(sys.argv[2]), exist_ok=True)
open(sys.argv[2], 'w').write('// empty\n')
