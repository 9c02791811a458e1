import "./design/styles/index.css";
import { bootstrap } from "./bootstrap/bootstrap";

void bootstrap();
