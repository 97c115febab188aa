set client_min_messages = warning;
-- The rules of checklist templates: one name per scope (a workspace, or a user's personal
-- templates), compared without letter case, and at most 100 templates per scope. Safe to run again.

create unique index if not exists planner_checklist_templates_org_name
  on public.planner_checklist_templates (organization_id, lower(name)) where organization_id is not null;
create unique index if not exists planner_checklist_templates_personal_name
  on public.planner_checklist_templates (user_id, lower(name)) where organization_id is null;

-- Counts the scope's templates under a lock of that scope, so two inserts at once both count.
create or replace function public.planner_checklist_templates_limit() returns trigger
language plpgsql security definer set search_path = public as $$
declare
  held integer;
begin
  if tg_op = 'UPDATE' and new.organization_id is not distinct from old.organization_id
     and (new.organization_id is not null or new.user_id = old.user_id) then
    return new;
  end if;
  if new.organization_id is not null then
    perform pg_advisory_xact_lock(hashtext('planner_checklist_templates'), hashtext(new.organization_id::text));
    select count(*) into held from public.planner_checklist_templates where organization_id = new.organization_id;
  else
    perform pg_advisory_xact_lock(hashtext('planner_checklist_templates'), hashtext(new.user_id::text));
    select count(*) into held from public.planner_checklist_templates
     where organization_id is null and user_id = new.user_id;
  end if;
  if held >= 100 then
    raise exception 'You can keep up to 100 checklist templates'
      using errcode = 'P0001', hint = 'planner_checklist_template_limit';
  end if;
  return new;
end $$;
drop trigger if exists planner_checklist_templates_limit on public.planner_checklist_templates;
create trigger planner_checklist_templates_limit before insert or update of user_id, organization_id
  on public.planner_checklist_templates
  for each row execute function public.planner_checklist_templates_limit();
