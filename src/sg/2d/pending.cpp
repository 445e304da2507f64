// Trap bodies of the 2D toolkits: every function of the toolkits has its body now.
