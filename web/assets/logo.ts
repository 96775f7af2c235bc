// The logo as the bundle refers to it (a hashed file next to the scripts).
import logoUrl from "./brevalon-logo.png";

export default logoUrl;
