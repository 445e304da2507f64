// Trap bodies of the models, which are not built yet (none are left).
