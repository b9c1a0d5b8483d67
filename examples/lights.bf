// Exactly one of the three lights is on, and the red one is off
// unless the door is open.
{red, green, blue} & (red -> door) & ^door
