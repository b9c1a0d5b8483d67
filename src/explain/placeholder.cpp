// placeholder so the explain library is never empty
