# LooperManager: built with discovery.
